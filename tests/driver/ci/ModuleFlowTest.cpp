// The stack against the virtual CAM: insertion, module ready, menu, answers, close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/ci/Mmi.h"
#include "driver/ci/Physical.h"
#include "driver/ci/ResMng.h"
#include "driver/ci/Session.h"
#include "tests/common/TraceCapture.h"
#include "tests/driver/ci/CiRig.h"

namespace {

// The texts of a menu or list host message: {code, count (2), texts each NUL, NUL}.
std::vector<std::string> Texts(const RecordedMessage* m) {
  std::vector<std::string> texts;
  if (!m || m->data.size() < 4) return texts;
  size_t count = (m->data[1] << 8) | m->data[2];
  size_t p = 3;
  for (size_t i = 0; i < count && p < m->data.size(); ++i) {
    std::string t(reinterpret_cast<const char*>(m->data.data() + p));
    texts.push_back(t);
    p += t.size() + 1;
  }
  return texts;
}

class CiModuleFlow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rig.BringUp()); }
  // Enters the menu and runs until the module shows it.
  void EnterMenu() {
    size_t before = rig.host.messages.size();
    ASSERT_EQ(rig.stack->CI_EnterMenu(1), 1);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.host.messages.size() > before && rig.LastMessage(CI_HOST_MENU); }));
  }
  bool WaitFor(BYTE code, int count) {
    return rig.RunUntil([&] { return rig.CountMessages(code) >= count; });
  }
  CiRig rig;
};

TEST_F(CiModuleFlow, InsertedModuleComesUpWithItsInformation) {
  EXPECT_EQ(rig.stack->Physical().CardManagerState(), CPhysical::PNP_READY);
  EXPECT_EQ(rig.cam.Cor(), platform::VirtualCam::kConfigIndex);
  EXPECT_EQ(rig.cam.NegotiatedBufferSize(), 128);
  EXPECT_EQ(rig.host.tsRoute, 1);  // routing mode 1: through the module once it is initialised
  EXPECT_EQ(rig.stack->ResMng().MenuTitle(), "Lumivox CAM");
  EXPECT_EQ(rig.stack->ResMng().CaSystemIds(), (std::vector<WORD>{0x0B00, 0x0100}));
  // the host's profile: eight resources with host control and LSC not offered
  EXPECT_EQ(rig.cam.HostResources(),
            (std::vector<uint32_t>{0x00010041, 0x00020041, 0x00030041, 0x00240041, 0x00400041,
                                   0x00100041, 0x00041001, 0xC1700001}));
  // inserted, then the slot report after ca_info
  ASSERT_GE(rig.host.messages.size(), 2u);
  EXPECT_EQ(rig.host.messages[0].data.size(), 32u);
  EXPECT_EQ(rig.host.messages[0].data[1], CI_SLOT_MODULE_INSERTED);
  const RecordedMessage* status = rig.LastMessage(CI_HOST_SLOT_STATUS);
  std::vector<BYTE> expected{1, 2, 1, 2, 0x0B, 0x00, 0x01, 0x00};
  for (char c : std::string("Lumivox CAM")) expected.push_back(static_cast<BYTE>(c));
  expected.push_back(0);
  expected.push_back(0);  // the length passed covers one byte more
  EXPECT_EQ(status->data, expected);
}

TEST_F(CiModuleFlow, MenuListPinAndClose) {
  EnterMenu();
  EXPECT_EQ(Texts(rig.LastMessage(CI_HOST_MENU)),
            (std::vector<std::string>{"Lumivox CAM", "Main menu", "Select an item", "Smart card",
                                      "Parental control", "Language"}));
  EXPECT_EQ(rig.stack->ResMng().Mmi().CurrentObject(), CMmi::OBJ_MENU);

  // "Smart card" leads to a list
  rig.stack->CI_MenuAnswer(1, 1);
  ASSERT_TRUE(WaitFor(CI_HOST_LIST, 1));
  EXPECT_EQ(Texts(rig.LastMessage(CI_HOST_LIST)),
            (std::vector<std::string>{"Smart card", "Entitlements", "OK to go back",
                                      "Package A until 2030", "Package B until 2031"}));
  EXPECT_EQ(rig.CountMessages(CI_HOST_INPUT_DONE), 1);

  // back to the menu, then the PIN prompt: a blind enquiry of four characters
  rig.stack->CI_MenuAnswer(1, 1);
  ASSERT_TRUE(WaitFor(CI_HOST_MENU, 2));
  rig.stack->CI_MenuAnswer(1, 2);
  ASSERT_TRUE(WaitFor(CI_HOST_ENQUIRY, 1));
  const RecordedMessage* enq = rig.LastMessage(CI_HOST_ENQUIRY);
  std::vector<BYTE> prompt{CI_HOST_ENQUIRY, 1, 4};
  for (char c : std::string("Enter PIN")) prompt.push_back(static_cast<BYTE>(c));
  EXPECT_EQ(enq->data, prompt);  // the length passed stops before the NUL

  // a wrong PIN asks again, the right one opens the next menu
  rig.stack->CI_Answer(1, "9999", 4);
  ASSERT_TRUE(WaitFor(CI_HOST_ENQUIRY, 2));
  rig.stack->CI_Answer(1, "1234", 4);
  ASSERT_TRUE(WaitFor(CI_HOST_MENU, 3));
  EXPECT_EQ(Texts(rig.LastMessage(CI_HOST_MENU))[1], "PIN accepted");
  EXPECT_EQ(rig.cam.Answers(), (std::vector<std::string>{"9999", "1234"}));

  // the host closes the MMI: close_mmi goes out, the module closes the session
  size_t closes = rig.CountMessages(CI_HOST_CLOSE_MMI);
  rig.stack->CI_CloseMMI(1);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.cam.Sessions().size() == 4; }));
  EXPECT_EQ(rig.CountMessages(CI_HOST_CLOSE_MMI), static_cast<int>(closes) + 1);
  EXPECT_EQ(rig.stack->ResMng().FindSession(RES_CLASS_MMI, 1), 0);
  auto events = rig.cam.Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "close_mmi"), events.end());
}

TEST_F(CiModuleFlow, ModuleClosingTheMenuEndsTheSession) {
  EnterMenu();
  rig.stack->CI_MenuAnswer(1, 0);  // choice 0: the module leaves its menu
  ASSERT_TRUE(WaitFor(CI_HOST_CLOSE_MMI, 1));
  ASSERT_TRUE(rig.RunUntil([&] { return rig.stack->ResMng().FindSession(RES_CLASS_MMI, 1) == 0; }));
  EXPECT_EQ(rig.cam.CurrentScreen(), -1);
  // the next menu opens a new MMI session
  EnterMenu();
  EXPECT_EQ(rig.cam.CurrentScreen(), 0);
}

TEST_F(CiModuleFlow, CancelledEnquiryUsesTheCancelForm) {
  EnterMenu();
  rig.stack->CI_MenuAnswer(1, 2);
  ASSERT_TRUE(WaitFor(CI_HOST_ENQUIRY, 1));
  rig.stack->CI_Answer(1, "", 0);
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.cam.Answers().empty(); }));
  EXPECT_EQ(rig.cam.Answers().front(), "<cancel>");
}

TEST_F(CiModuleFlow, DisplayModes) {
  EnterMenu();
  EXPECT_EQ(rig.stack->ResMng().Mmi().Mode(), 1);
  // low-level overlay is acknowledged like high level
  ASSERT_TRUE(rig.cam.InjectApdu(RES_CLASS_MMI, {0x9F, 0x88, 0x01, 0x02, 0x01, 0x02}));
  EXPECT_TRUE(rig.RunUntil([&] { return rig.stack->ResMng().Mmi().Mode() == 2; }));
  testing_support::TraceCapture trace;
  ASSERT_TRUE(rig.cam.InjectApdu(RES_CLASS_MMI, {0x9F, 0x88, 0x01, 0x02, 0x01, 0x00}));
  EXPECT_TRUE(rig.RunUntil([&] { return trace.Contains("unknown MMI mode 0"); }));
  ASSERT_TRUE(rig.cam.InjectApdu(RES_CLASS_MMI, {0x9F, 0x88, 0x01, 0x01, 0x05}));
  EXPECT_TRUE(rig.RunUntil([&] { return trace.Contains("unknown display control cmd 5"); }));
  EXPECT_EQ(rig.stack->ResMng().Mmi().Mode(), 2);
}

TEST_F(CiModuleFlow, DateTimeFollowsTheRequestedInterval) {
  // the module asked with interval 0: one date_time, UTC of the injected clock
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.cam.DateTimes().empty(); }));
  // 1700000000 = MJD 60262 (0xEB66), 22:13:20
  EXPECT_EQ(rig.cam.DateTimes()[0], (std::vector<uint8_t>{0xEB, 0x66, 0x22, 0x13, 0x20}));
  rig.Run(30000);
  EXPECT_EQ(rig.cam.DateTimes().size(), 1u);
}

TEST(CiDateTime, PeriodicAnswersWhileTheSessionLives) {
  platform::VcamConfig config;
  config.dateTimeInterval = 10;
  CiRig rig(config);
  ASSERT_TRUE(rig.BringUp());
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.cam.DateTimes().empty(); }));
  rig.Run(35000);
  EXPECT_EQ(rig.cam.DateTimes().size(), 4u);  // at once, then after 10, 20 and 30 s
}

TEST(CiModuleParts, MenuInPartsReachesTheHostAsOneMenu) {
  platform::VcamConfig config;
  config.menuPartSize = 20;
  config.maxTpduData = 40;  // and the module sends its SPDUs in T_Data_More pieces
  CiRig rig(config);
  ASSERT_TRUE(rig.BringUp());
  rig.stack->CI_EnterMenu(1);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.LastMessage(CI_HOST_MENU) != nullptr; }));
  EXPECT_EQ(Texts(rig.LastMessage(CI_HOST_MENU)).size(), 6u);
  EXPECT_EQ(Texts(rig.LastMessage(CI_HOST_MENU))[5], "Language");
}

TEST(CiModuleParts, LongAnswerUsesTheTwoByteLengthForm) {
  platform::VcamConfig config;
  config.screens = platform::VirtualCam::DefaultScreens();
  config.screens[2].answerLength = 0;
  config.screens[2].expected = std::string(200, '7');
  CiRig rig(config);
  ASSERT_TRUE(rig.BringUp());
  rig.stack->CI_EnterMenu(1);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.LastMessage(CI_HOST_MENU) != nullptr; }));
  rig.stack->CI_MenuAnswer(1, 2);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.LastMessage(CI_HOST_ENQUIRY) != nullptr; }));
  std::string answer(200, '7');
  rig.stack->CI_Answer(1, answer.c_str(), static_cast<WORD>(answer.size()));
  // 9F 88 08 81 C9 01 + 200 bytes: the module reads it whole and accepts the PIN
  ASSERT_TRUE(rig.RunUntil([&] { return rig.CountMessages(CI_HOST_MENU) >= 2; }));
  EXPECT_EQ(rig.cam.Answers(), std::vector<std::string>{answer});
}

}  // namespace

namespace {

TEST(CiModuleTiming, SlowModuleIsServedPatiently) {
  CiRig rig;
  ASSERT_TRUE(rig.BringUp());
  rig.cam.SetAnswerDelay(1500);  // five poll periods, well inside the 10 s timeout
  rig.stack->CI_EnterMenu(1);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.LastMessage(CI_HOST_MENU) != nullptr; }));
  rig.stack->CI_MenuAnswer(1, 3);
  EXPECT_TRUE(rig.RunUntil([&] { return rig.CountMessages(CI_HOST_MENU) == 2; }));
}

TEST(CiModuleTiming, SilentModuleIsGivenUpAndTakenBackWhenItAnswers) {
  CiRig rig;
  ASSERT_TRUE(rig.BringUp());
  testing_support::TraceCapture trace;
  rig.cam.SetSilent(true);
  ASSERT_TRUE(rig.RunUntil([&] { return trace.Contains("TRANS::Timeout-Timer expired!!!"); }, 11000));
  // after the Delete_T_C goes unanswered too, the sessions end
  ASSERT_TRUE(rig.RunUntil([&] { return rig.stack->ResMng().FindSession(RES_CLASS_CA, 1) == 0; }, 11000));
  EXPECT_EQ(rig.stack->ResMng().FindSession(RES_CLASS_AI, 1), 0);
  rig.cam.SetSilent(false);
  EXPECT_TRUE(rig.RunUntil([&] { return rig.stack->ResMng().FindSession(RES_CLASS_AI, 1) != 0; }, 30000));
  rig.stack->CI_EnterMenu(1);
  EXPECT_TRUE(rig.RunUntil([&] { return rig.LastMessage(CI_HOST_MENU) != nullptr; }));
}

}  // namespace
