// The program's page templates in the user's data folder: a copy damaged since it was made is
// replaced by the program's own at the next start, kept beside it, and the user is told; a
// copy the user changed stays.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

constexpr const char* kTold = "Info: told the user:";

void WriteContent(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

TEST(TemplateRepairTest, DamagedGuideTemplatesAreReplacedAndTheUsersOwnChangeStays) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success.")) << rig.Lines();
  ASSERT_TRUE(rig.RequestClose());
  ASSERT_TRUE(rig.WaitForExit().exited) << rig.Lines();

  const std::string html = rig.Home() + "/.local/share/Korvalen/Lumivox/HTML/";
  const std::string program = ProgramRig::ProgramDir() + "/HTML/";
  struct Copy {
    const char* name;
    std::string content;  // what the data folder holds before the start
    bool replaced;
  };
  const std::string script = ContentOf(program + "ZorbEPGscript.js");
  const std::string buttons = ContentOf(program + "ZorbEPGwinButtons.htm");
  ASSERT_GT(script.size(), 1000u);
  ASSERT_NE(buttons.find("</body>"), std::string::npos);
  const Copy copies[] = {
      {"ZorbEPGstyles.css", std::string("\x89\x00\xff\xfe garbled", 12), true},
      {"ZorbEPGscript.js", script.substr(0, script.size() / 2), true},
      {"ZorbEPGVoid.htm", "", true},
      // The user's own button row: still a page.
      {"ZorbEPGwinButtons.htm",
       buttons.substr(0, buttons.find("</body>")) + "<p>mine</p>\n</body>\n</html>\n", false},
  };
  for (const Copy& copy : copies) WriteContent(html + copy.name, copy.content);

  const size_t mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  // The user is told in one message, a line for each page (the trace shows its start).
  ASSERT_TRUE(rig.WaitForLine({kTold, "The program's page " + html}, mark)) << rig.Lines();
  for (const Copy& copy : copies) {
    SCOPED_TRACE(copy.name);
    const std::string path = html + copy.name;
    if (copy.replaced) {
      EXPECT_EQ(ContentOf(path), ContentOf(program + copy.name));
      EXPECT_EQ(ContentOf(path + ".damaged"), copy.content);
      EXPECT_NE(rig.OutputSince(mark).find("The template " + path + " was damaged"),
                std::string::npos)
          << rig.Lines("template");
    } else {
      EXPECT_EQ(ContentOf(path), copy.content);
      EXPECT_EQ(SizeOf(path + ".damaged"), -1);
    }
  }
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success.", mark)) << rig.Lines();
  ASSERT_TRUE(rig.RequestClose());
  const ProgramEnd end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
}

}  // namespace
}  // namespace whole
