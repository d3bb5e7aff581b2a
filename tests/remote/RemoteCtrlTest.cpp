// The receivers together: which open for each "IRReceiverType", the card receiver's open and
// close rules, the USB words and their repeat count, and keys pressed on the virtual USB
// receiver with lumivox-irsend reaching the main window and the key map.
#include <fstream>

#include "driver/BdaApi.h"
#include "driver/CardServices.h"
#include "driver/RemoteControl.h"
#include "platform/devices/Devices.h"
#include "platform/devices/InfraredSocket.h"
#include "platform/devices/ReceiversIni.h"
#include "platform/shell/Process.h"
#include "remote/RemoteSubsystem.h"
#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "settings/ParamDevice.h"
#include "tests/common/ScopedEnv.h"
#include "tests/common/TraceCapture.h"
#include "tests/remote/RemoteTestSupport.h"

namespace remote_test {
namespace {

using testing_support::ScopedEnv;
using testing_support::TraceCapture;

class RemoteCtrlTest : public RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    std::ofstream(platform::ReceiversIniPath(), std::ios::trunc) << "[receiver p]\nfamily = 1\n";
    platform::ReloadDevices();
    SetCardIrFactory(&CRemoteControl::Create);
    m_card = bdaapiOpen(1, 0);
    ASSERT_NE(m_card, BDAAPI_INVALID_HANDLE);
    glbSettings->LircHostAddress = "/nonexistent/lircd";  // no server: only traced
  }
  void TearDown() override {
    bdaapiClose(m_card);
    usbirSetBackend({});
    SetCardIrFactory(nullptr);
    std::remove(platform::ReceiversIniPath().c_str());
    platform::ReloadDevices();
    RemoteTest::TearDown();
  }
  // No USB receiver at all.
  static void NoUsbReceiver() {
    usbirSetBackend({[] { return std::vector<platform::UsbInfraredInfo>{}; },
                     [](const std::string&) { return nullptr; }});
  }
  UINT Msg() const { return glbSettings->m_uMsgRemote; }

  // lumivox-irsend with the arguments; its exit code.
  static int IrSend(const std::vector<std::string>& args) {
    int pid = 0;
    if (platform::SpawnProcess(LUMIVOX_IRSEND, args, {}, pid) != 0) return -1;
    platform::ProcessEnd end;
    if (platform::WaitForProcess(pid, end) != 0 || !end.exited) return -1;
    return end.code;
  }

  BDAAPI_HANDLE m_card = BDAAPI_INVALID_HANDLE;
};

TEST_F(RemoteCtrlTest, TheReceiverTypeChoosesTheReceivers) {
  ScopedEnv usb("LUMIVOX_USBIR", "virtual");
  struct Case {
    int type;
    bool usbWorks;
    BOOL result;
    bool usb, card;
  } cases[] = {
      {1, true, TRUE, true, false},   {1, false, FALSE, false, false},
      {2, true, TRUE, false, false},  {3, true, TRUE, false, true},
      {4, true, TRUE, true, true},    {4, false, TRUE, false, true},
      {5, true, TRUE, true, false},   {5, false, TRUE, false, true},
      {0, true, TRUE, false, false},  {9, true, TRUE, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + (c.usbWorks ? "" : " without USB"));
    if (c.usbWorks)
      usbirSetBackend({});
    else
      NoUsbReceiver();
    glbSettings->IRReceiverType = c.type;
    glbSettings->HasRemoteControl = 0;
    CRemoteCtrl ctrl(*glbSettings);
    TraceCapture trace;
    EXPECT_EQ(ctrl.OpenByType(&m_frame, m_card), c.result);
    EXPECT_EQ(ctrl.IsUsbOpen() != 0, c.usb);
    EXPECT_EQ(ctrl.IsCardOpen() != 0, c.card);
    EXPECT_EQ(glbSettings->HasRemoteControl, c.usb ? 1 : 0);
    EXPECT_EQ(trace.Contains("CRemoteCtrl::Open() Failed to open USB-IR!"),
              !c.usbWorks && (c.type == 1 || c.type == 4 || c.type == 5));
    EXPECT_EQ(platform::ListInfraredSockets().size(), size_t(c.usb) + size_t(c.card));
    ctrl.Close(m_card);
    EXPECT_FALSE(ctrl.IsUsbOpen());
    EXPECT_FALSE(ctrl.IsCardOpen());
    EXPECT_TRUE(platform::ListInfraredSockets().empty());
  }
}

TEST_F(RemoteCtrlTest, TheCardReceiverOpensOnceAndClosesWithItsReceiver) {
  CRemoteCtrl ctrl(*glbSettings);
  EXPECT_TRUE(ctrl.OpenIRReceiverCard(&m_frame, m_card));
  TraceCapture trace;
  EXPECT_FALSE(ctrl.OpenIRReceiverCard(&m_frame, m_card));
  EXPECT_TRUE(trace.Contains("CRemoteCtrl::OpenIRReceiverCard() Error: bdaapiOpenIR()"));
  // Another receiver's close, or one without handle, leaves it alone.
  ctrl.Close(BDAAPI_INVALID_HANDLE);
  EXPECT_TRUE(ctrl.IsCardOpen());
  std::string reply;
  ASSERT_TRUE(platform::SendInfraredCommand("p", "press 0x3010", &reply)) << reply;
  ASSERT_TRUE(m_frame.WaitPosts(1));
  EXPECT_EQ(m_frame.Posts().front(), (Posted{Msg(), 0, 0x3010}));
  EXPECT_EQ(glbSettings->HasRemoteControl, 1);
  ctrl.Close(m_card);
  EXPECT_FALSE(ctrl.IsCardOpen());
  EXPECT_FALSE(platform::SendInfraredCommand("p", "press 0x3010", &reply, 200));

  // A receiver the driver refuses stays until the close.
  BDAAPI_HANDLE none = BDAAPI_INVALID_HANDLE;
  EXPECT_FALSE(ctrl.OpenIRReceiverCard(&m_frame, none));
  EXPECT_TRUE(ctrl.IsCardOpen());
  EXPECT_FALSE(ctrl.OpenIRReceiverCard(&m_frame, m_card));
  ctrl.Close(none);
  EXPECT_FALSE(ctrl.IsCardOpen());
}

TEST_F(RemoteCtrlTest, UsbWordsArePostedWithTheirRepeatCount) {
  CRemoteCtrl ctrl(*glbSettings);
  CUsbIRReceiver& usb = ctrl.Usb();
  usb.SetTarget(&m_frame);
  const uint32_t words[] = {0x37D0, 0x37D0, 0x37E1};
  uint8_t bytes[13] = {};
  std::memcpy(bytes, words, sizeof words);
  usb.OnIRData(bytes, 9, 4);  // two whole words, a byte left over
  EXPECT_EQ(m_frame.Posts(), (std::vector<Posted>{{Msg(), 0, 0x100037D0}, {Msg(), 1, 0x100037D0}}));
  m_frame.Clear();
  for (int protocol : {3, 8}) usb.OnIRData(bytes, 12, protocol);
  usb.OnIRData(bytes, 3, 4);
  usb.OnIRData(nullptr, 12, 4);
  EXPECT_TRUE(m_frame.Posts().empty());
  usb.OnIRData(bytes + 8, 4, 5);  // a new word
  ASSERT_EQ(m_frame.Posts().size(), 1u);
  EXPECT_EQ(m_frame.Posts()[0], (Posted{Msg(), 0, int64_t(5u << 26 | 0x37E1)}));
  m_frame.Clear();
  // The count is 8 bits: the 256th repeat of a word reads as a new key.
  for (int i = 0; i < 256; ++i) usb.OnIRData(bytes + 8, 4, 5);
  const auto posts = m_frame.Posts();
  ASSERT_EQ(posts.size(), 256u);
  EXPECT_EQ(posts[254].wParam, 255u);
  EXPECT_EQ(posts[255].wParam, 0u);
  // Without a window (or message id) the words are only counted.
  usb.SetTarget(nullptr);
  m_frame.Clear();
  usb.OnIRData(bytes, 4, 4);
  EXPECT_TRUE(m_frame.Posts().empty());
}

TEST_F(RemoteCtrlTest, KeysSentToTheVirtualUsbReceiverReachTheKeyMap) {
  ScopedEnv usb("LUMIVOX_USBIR", "virtual");
  glbSettings->IRReceiverType = 1;
  Build(false);
  m_remote.InitKeyMapRC(2);
  CRemoteCtrl ctrl(*glbSettings);
  ASSERT_TRUE(ctrl.OpenByType(&m_frame, BDAAPI_INVALID_HANDLE));
  // A word as the receiver delivers it, held for two more frames; then a key pressed by hand
  // (an RC-5 frame with its toggle).
  EXPECT_EQ(IrSend({"-c", "-r", "2", "-i", "0", "usbir0", "0x37D0"}), 0);
  ASSERT_TRUE(m_frame.WaitPosts(3));
  EXPECT_EQ(IrSend({"usbir0", "0x37E1"}), 0);
  ASSERT_TRUE(m_frame.WaitPosts(4));
  const auto posts = m_frame.Posts();
  EXPECT_EQ(posts, (std::vector<Posted>{{Msg(), 0, 0x100037D0},
                                        {Msg(), 1, 0x100037D0},
                                        {Msg(), 2, 0x100037D0},
                                        {Msg(), 0, 0x100037E1}}));
  // The main window looks up the low 16 bits.
  KeyLookup first = m_remote.LookupKey(1, RemoteKeyOfMessage(posts[0].lParam),
                                       RepeatOfMessage(posts[0].wParam));
  EXPECT_EQ(first.command, CMD_VOLUMEUP);
  KeyLookup held = m_remote.LookupKey(1, RemoteKeyOfMessage(posts[2].lParam),
                                      RepeatOfMessage(posts[2].wParam));
  EXPECT_EQ(held.result, KeyLookup::COMMAND);  // volume repeats
  EXPECT_EQ(m_remote.LookupKey(1, RemoteKeyOfMessage(posts[3].lParam), 0).command,
            CMD_SELNEXTITEM);
  ctrl.Close(BDAAPI_INVALID_HANDLE);
  EXPECT_NE(IrSend({"-c", "usbir0", "0x37D0"}), 0);  // nobody listens any more
}

TEST_F(RemoteCtrlTest, ReceiversLeftOpenAreClosedWithAnErrorTrace) {
  ScopedEnv usb("LUMIVOX_USBIR", "virtual");
  glbSettings->IRReceiverType = 4;
  TraceCapture trace;
  {
    CRemoteCtrl ctrl(*glbSettings);
    ASSERT_TRUE(ctrl.OpenByType(&m_frame, m_card));
    EXPECT_EQ(platform::ListInfraredSockets().size(), 2u);
  }
  EXPECT_TRUE(trace.Contains("CRemoteCtrl::~CRemoteCtrl() receivers still open; closed now"));
  EXPECT_TRUE(platform::ListInfraredSockets().empty());
}

TEST_F(RemoteCtrlTest, TheProgramHandsTheOwnerToTheSettings) {
  ScopedEnv usb("LUMIVOX_USBIR", "virtual");
  SettingsServices services;
  AddRemoteTables(services);
  EXPECT_EQ(services.remoteTransTable, &glbRemoteTransTable);
  EXPECT_EQ(services.keyboardTransTable, &glbKeyboardTransTable);
  ASSERT_TRUE(CreateRemoteCtrl());
  EXPECT_FALSE(CreateRemoteCtrl());
  glbSettings->IRReceiverType = 4;
  // The settings open the receivers with the first receiver, on the main window, and close
  // them with it.
  bdaapiClose(m_card);
  m_card = BDAAPI_INVALID_HANDLE;
  CParamDevice record;
  record.m_dwFlags = CParamDevice::FLAG_DIGITAL;
  record.m_Digital.nDeviceFamily = 1;
  record.m_Digital.nDeviceIndex = 0;
  glbSettings->ProgramServices().m_pMainFrame = &m_frame;
  ASSERT_EQ(glbSettings->OpenHardware(&record, TRUE), 1);
  EXPECT_TRUE(glbRemoteCtrl->IsUsbOpen());
  EXPECT_TRUE(glbRemoteCtrl->IsCardOpen());
  glbSettings->CloseHardware(&record);
  EXPECT_FALSE(glbRemoteCtrl->IsUsbOpen());
  EXPECT_FALSE(glbRemoteCtrl->IsCardOpen());
  glbSettings->ProgramServices().m_pMainFrame = nullptr;
  DestroyRemoteCtrl();
  EXPECT_EQ(glbRemoteCtrl, nullptr);
}

}  // namespace
}  // namespace remote_test
