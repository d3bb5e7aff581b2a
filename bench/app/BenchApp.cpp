#include "bench/app/BenchApp.h"

#include "foundation/LangMaster.h"
#include "foundation/MessageWait.h"
#include "platform/registry/Registry.h"
#include "settings/BDASettings.h"

namespace appbench {

int BenchApp::InitLanguage() {
  return glbLangMaster.InitWithFolder(LUMIVOX_PROGRAM_DIR, "telvana");
}

std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}

void PrepareFirstStart(const std::string& program) {
  platform::DeleteKeyTree(platform::RegRoot::CurrentUser, "SOFTWARE\\Korvalen");
  std::filesystem::remove_all(Folder() / "home");
  std::filesystem::create_directories(Folder() / "home");
  glbSettings->DeleteDevices();
  glbSettings->m_strProgramFolder = program;
  glbSettings->VideoRender = 2;  // frames the widget paints: a picture also offscreen
  glbSettings->m_nVideoWidth = 0;
}

bool WaitForPicture(int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (glbSettings->m_nVideoWidth > 0) return true;
    WaitWithMessages(5);
  }
  return glbSettings->m_nVideoWidth > 0;
}

}  // namespace appbench
