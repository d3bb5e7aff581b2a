// A search of all frequencies worked with the remote's pointer alone, as a viewer without a
// mouse does: the left bar's search button opens the search dialog, its Scan and Exit buttons
// are clicked in mouse mode, "Delete all old items" stays unticked. The channel tree then shows
// each service of the receiver's broadcast once, also at the next start. While the dialog holds
// the receiver, the remote's other keys do nothing. The terrestrial and the cable receiver; the
// satellite receiver's tree folds its second network away, where the screen cannot count it.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <string>

#include "foundation/system/Registry.h"
#include "platform/registry/Registry.h"
#include "tests/common/Screenshot.h"
#include "tests/whole/ProgramRig.h"
#include "tests/whole/RemoteKeys.h"
#include "tests/whole/ScenarioSupport.h"
#include "tests/whole/ScreenLooks.h"

namespace whole {
namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

struct Point {
  int x, y;
};
// Where a start puts the main window: the left bar's search button, and the tree pane with the
// column of the services' icons (below their network's folder).
constexpr Point kSearchButton{23, 412};
const QRect kTreePane(744, 0, 256, 668);
constexpr int kServiceIconLeft = 804, kServiceIconRight = 816;

constexpr const char* kDialog = "\"Digital Channel Search\"";

struct Receiver {
  const char* code;
  const char* remote;  // its infrared input
  const char* region;  // the region the user chose for the search
  const char* rates;   // and the symbol rates of its list (cable)
  int services;        // in its broadcast
  Point scan, exit;    // the search dialog's buttons, which opens centred over the main window
};

// A setting of the search (the region: a file of the program's transponder lists; the cable
// symbol rates chosen from it) for the first start, which copies it into the receiver's settings.
bool SetSearchText(ProgramRig& rig, const char* name, const std::string& value) {
  return rig.InRoot(
      [&](std::string&) {
        CRegistry seeded;  // opening the registry seeds the machine-wide settings
        platform::RegKey key;
        return platform::RegKey::Create(RegRoot::LocalMachine,
                                        std::string(kProductKey) +
                                            "\\.Default\\Settings\\ChannelSearch",
                                        key) == platform::REG_OK &&
               key.SetValue(name, platform::REG_TYPE_SZ, value.c_str(),
                            DWORD(value.size() + 1)) == platform::REG_OK;
      },
      nullptr);
}

std::string Name(const testing::TestParamInfo<Receiver>& info) { return info.param.remote; }

// The services the tree shows: its rows (runs of lines with something drawn on the pane's
// background) whose leftmost mark is a service's icon, one level below its network's folder.
int ServiceRows(const QImage& shot) {
  const QRgb background = shot.pixel(kTreePane.right() - 4, kTreePane.bottom() - 4);
  int rows = 0, rowLeft = -1;
  for (int y = kTreePane.top(); y <= kTreePane.bottom() + 1; ++y) {
    int left = -1;
    for (int x = kTreePane.left() + 4; y <= kTreePane.bottom() && x <= kTreePane.right() - 4;
         ++x)
      if (Differs(shot.pixel(x, y), background)) {
        left = x;
        break;
      }
    if (left >= 0) {
      rowLeft = rowLeft < 0 ? left : std::min(rowLeft, left);
    } else if (rowLeft >= 0) {
      if (rowLeft >= kServiceIconLeft && rowLeft <= kServiceIconRight) ++rows;
      rowLeft = -1;
    }
  }
  return rows;
}

class RescanPointerTest : public testing::TestWithParam<Receiver> {
 protected:
  void Start() {
    ASSERT_TRUE(m_rig.StartTelvana({GetParam().code}));
    ASSERT_TRUE(m_rig.WaitForTrace("Audio mapping success. (", m_mark)) << m_rig.Lines();
    m_mark = m_rig.Mark();
  }
  // Waits until the tree shows the services as many times as the broadcast holds them; false
  // (the look saved) when it never does.
  bool TreeShowsEachOnce(const std::string& name) {
    QImage shot;
    int rows = 0;
    const bool once = WaitUntil([&] {
      shot = Grab(m_rig);
      return (rows = ServiceRows(shot)) == GetParam().services;
    }, 30);
    (void)testing_support::SavePicture(shot, {kScreenWidth, kScreenHeight},
                                       std::string("whole_rescan_") + GetParam().remote + "_" + name);
    EXPECT_TRUE(once) << name << ": the tree shows " << rows << " services";
    return once;
  }
  void Save(const std::string& name) {
    (void)testing_support::SavePicture(Grab(m_rig), {kScreenWidth, kScreenHeight},
                                       std::string("whole_rescan_") + GetParam().remote + "_" + name);
  }

  ProgramRig m_rig;
  size_t m_mark = 0;
};

TEST_P(RescanPointerTest, ASearchOfAllFrequenciesByThePointerListsEachServiceOnce) {
  const Receiver& receiver = GetParam();
  ASSERT_TRUE(m_rig.UseDisplay(kScreenWidth, kScreenHeight)) << m_rig.Lines();
  ASSERT_TRUE(PrepareUser(m_rig, false));
  ASSERT_TRUE(AllowPointer(m_rig));
  ASSERT_TRUE(SetSearchText(m_rig, "IniFileName", receiver.region));
  ASSERT_TRUE(SetSearchText(m_rig, "CableSymbModIdx", receiver.rates));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(TreeShowsEachOnce("first_list"));
  ASSERT_TRUE(m_rig.SwitchPointerMode(receiver.remote));

  ASSERT_TRUE(m_rig.ClickAt(receiver.remote, kSearchButton.x, kSearchButton.y));
  ASSERT_TRUE(m_rig.WaitForLine({"Pointer emulation: button 1 down at", "\"Lumivox\""}, m_mark));
  // The dialog opens ("All Frequencies" ticked, "Delete all old items" not) and takes the
  // pointer's click on Scan.
  size_t mark = m_rig.Mark();
  ASSERT_TRUE(m_rig.ClickAt(receiver.remote, receiver.scan.x, receiver.scan.y))
      << "the pointer does not move in the search dialog";
  ASSERT_TRUE(m_rig.WaitForLine({"Pointer emulation: button 1 down at", kDialog}, mark));
  Save("dialog");
  ASSERT_TRUE(m_rig.WaitForTrace("END Scan !!!", mark, 300)) << m_rig.Lines("TELVANA::");
  // The broadcast was found, every service of it.
  EXPECT_NE(m_rig.OutputSince(mark).find("(" + std::to_string(receiver.services) +
                                         ") Services found!"),
            std::string::npos)
      << m_rig.Lines("Services found");
  Save("scanned");
  // With mouse mode off the remote's keys must not tune the receiver the dialog holds: the
  // channel key is dropped, and the mode comes back on with its own key.
  mark = m_rig.Mark();
  ASSERT_TRUE(m_rig.SwitchPointerMode(receiver.remote));
  ASSERT_TRUE(m_rig.PressKeys(receiver.remote, {kChannelUp}));
  EXPECT_TRUE(m_rig.WaitForTrace("only the pointer now, dropped", mark)) << m_rig.Lines();
  ASSERT_TRUE(m_rig.SwitchPointerMode(receiver.remote));
  EXPECT_EQ(m_rig.OutputSince(mark).find("CMainFrame::CmdSetCurrItem: ["), std::string::npos);
  mark = m_rig.Mark();
  ASSERT_TRUE(m_rig.ClickAt(receiver.remote, receiver.exit.x, receiver.exit.y));
  ASSERT_TRUE(m_rig.WaitForLine({"Pointer emulation: button 1 down at", kDialog}, mark));
  EXPECT_TRUE(TreeShowsEachOnce("after_scan"));

  // The list the search saved, at the next start.
  ASSERT_TRUE(m_rig.RequestClose());
  const ProgramEnd end = m_rig.WaitForExit();
  ASSERT_TRUE(end.exited && end.code == 0) << m_rig.Lines();
  m_mark = m_rig.Mark();
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_TRUE(TreeShowsEachOnce("next_start"));
}

INSTANTIATE_TEST_SUITE_P(DemoReceivers, RescanPointerTest,
                         testing::Values(Receiver{kTerrestrial, "terrestrial", "0439.ini", "", 3, {654, 435},
                                                  {740, 435}},
                                         Receiver{kCable, "cable", "0031.ini", "2", 4, {661, 449}, {747, 449}}),
                         Name);

}  // namespace
}  // namespace whole
