/*
 * Builds the world a CAM dialog test runs in and tears it down again. A process-wide environment
 * creates the language texts and the settings object; each fixture then writes a small transport
 * stream, declares a USB receiver that plays it, and hangs its recording window and application
 * into the settings object's program services. OpenDialog joins the CAM, dialog, receiver and
 * interface in that order, and TearDown undoes it with the receivers first. The global settings
 * object is the state all of this shares, so whatever a test leaves there must be cleared. Results
 * come back through recorded messages and graph calls, or through scripts run in the page.
 */
#include "tests/camdlg/CamDlgRig.h"

#include "driver/DVBComnIF.h"
#include "foundation/LangMaster.h"
#include "platform/browser/BrowserView.h"
#include "platform/devices/VirtualCamSlot.h"
#include "platform/devices/VirtualReceiver.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/threads/Wait.h"
#include "settings/BDASettings.h"
#include "tests/platform/browser/BrowserTestSupport.h"
#include "tests/platform/browser/WebEngineAsanOptions.h"

namespace camdlg_test {
namespace {

// The Qt application with the page's schemes, as main() makes it, and the settings object.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new browser_test::QtBrowserEnvironment(
        CCamDlg::PageSchemes(),
        [] {
          // The settings object is used only after CreateSettings has succeeded; a failed ASSERT
          // leaves this lambda before the HTML folder is written through the pointer.
          glbLangMaster.InitWithFolder(LUMIVOX_LANG_DIR, "telvana");
          ASSERT_TRUE(CreateSettings());
          glbSettings->m_strHtmlPath = LUMIVOX_HTML_DIR;
        },
        [] { DestroySettings(); }));

// PAT (program 1 -> PMT 0x100) and the PMT of program 1.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"  // a GCC 12 false alarm in the builder
#endif
std::vector<tsb::Bytes> Mux() {
  std::vector<tsb::Bytes> packets;
  // Continuity counters run separately for each PID, so the PAT and the PMT must not share one.
  uint8_t cc0 = 0, cc1 = 0;
  const tsb::Bytes pat = tsb::Pat(7, {{1, 0x100}});
  const tsb::Bytes pmt = tsb::Pmt(1, 0x101);
  for (auto& p : tsb::Packetize(0, pat, &cc0)) packets.push_back(p);
  for (auto& p : tsb::Packetize(0x100, pmt, &cc1)) packets.push_back(p);
  // Gives four clock packets, at 0, 5, 10 and 15 ms. The PCR counts at 27 MHz, 27000 ticks per
  // millisecond, so the last one holds 405000.
  for (int ms = 0; ms < 20; ms += 5) packets.push_back(tsb::PcrPacket(0x101, int64_t(ms) * 27000));
  return packets;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

std::unique_ptr<ICIHostFront> MakeQuickFront(CIOCTLBase* device, const CIHostCallbacks& cb,
                                             BOOL usb) {
  CiEnvironment env;
  // Only the sleep is replaced. A pause of 1000 ms becomes 50, and one below 20 ms becomes 0 by
  // integer division.
  env.sleep = [](DWORD ms) { platform::Sleep(ms / 20); };
  return std::make_unique<CDVBComnIF>(device, cb, usb, env);
}

CParamDevice* AddReceiver(int family, int index, int networkType) {
  auto record = std::make_unique<CParamDevice>();
  record->m_dwFlags = CParamDevice::FLAG_DIGITAL;
  record->m_Digital.nDeviceFamily = family;
  record->m_Digital.nDeviceIndex = index;
  record->m_Digital.nNetworkType = networkType;
  // The raw pointer is taken before the move empties the unique_ptr. The list owns the record, so
  // callers may use the result only until RemoveReceivers.
  CParamDevice* raw = record.get();
  glbSettings->AddDevice(std::move(record));
  return raw;
}

void RemoveReceivers() {
  glbSettings->CloseAllHardware();
  glbSettings->DeleteDevices();
}

// --- doubles ---

std::vector<int64_t> RecordingFrame::Commands(UINT command) const {
  std::vector<int64_t> values;
  for (const Posted& p : Messages())
    if (p.message == glbSettings->m_uMsgExecCmd && p.wParam == command) values.push_back(p.lParam);
  return values;
}

IFilterGraph* LockingApp::GetPipGraph(int pip) {
  // Pips count from 1 and the array from 0: pip 1 reads m_slots[0]. Other numbers give null, as
  // does a slot no test has filled.
  return pip >= 1 && pip <= 4 ? m_slots[pip - 1] : nullptr;
}

void LockingApp::LockGraphs() {
  // The slot lock is taken before the state lock. The other way round, a thread waiting for the
  // slots would hold the state lock, and the owner could never get through UnlockGraphs to let go.
  m_lock.lock();
  std::lock_guard<std::mutex> guard(m_stateLock);
  m_owner = std::this_thread::get_id();
  ++m_depth;
}

void LockingApp::UnlockGraphs() {
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    // The owner is cleared only at the outermost unlock, and while m_lock is still held. After the
    // release another thread may already have entered its own id, which this would wipe out.
    if (--m_depth == 0) m_owner = {};
  }
  m_lock.unlock();
}

bool LockingApp::HeldByCaller() const {
  std::lock_guard<std::mutex> guard(m_stateLock);
  return m_depth > 0 && m_owner == std::this_thread::get_id();
}

DigitalGraphDouble::DigitalGraphDouble(LockingApp* app, LONG serviceId)
    : m_app(app), m_serviceId(serviceId) {}

ChannelInfo* DigitalGraphDouble::GetChannelInfo(ChannelInfo* buffer) const {
  *buffer = ChannelInfo{};
  buffer->nScrambled = 1;  // a scrambled service
  return buffer;
}

void DigitalGraphDouble::Note(const std::string& call) {
  std::lock_guard<std::mutex> guard(m_lock);
  // HeldByCaller compares thread ids, so it must be asked here, on the thread that makes the call.
  // An entry reads "StartEPG 1 locked", and tests search for that ending.
  m_calls.push_back(call + (m_app->HeldByCaller() ? " locked" : " unlocked"));
}

BOOL DigitalGraphDouble::IsEPGRunning() {
  Note("IsEPGRunning");
  return FALSE;
}

void DigitalGraphDouble::StartEPG(LONG serviceID) { Note("StartEPG " + std::to_string(serviceID)); }

void DigitalGraphDouble::StopEPG() { Note("StopEPG"); }

std::vector<std::string> DigitalGraphDouble::Calls() const {
  // Returns a copy made under the lock, since the descrambling thread may add calls while a test
  // reads them.
  std::lock_guard<std::mutex> guard(m_lock);
  return m_calls;
}

// --- waits ---

std::string PageValue(CCamDlg& dialog, const std::string& script) {
  bool done = false;
  std::string value;
  dialog.Browser()->EvaluateScript(script, [&](const std::string& result) {
    value = result;
    done = true;
  });
  // The result arrives through the Qt event loop, so the loop has to turn here; blocking would
  // keep the callback from running. Without an answer within the limit the value is an empty
  // string.
  ProcessUntil([&] { return done; }, 10000);
  return value;
}

// --- fixture ---

void CamDlgFixture::SetUp() {
  // The stream is written first because its path becomes part of the receiver's transponder line.
  std::string stream = tsb::WriteTs("mux.ts", Mux());
  UseReceivers("[receiver usb]\nfamily = 3\nnetwork = DVB-C\n"
               "transponder = frequency=346000 file=" + stream + "\n");
  glbSettings->ProgramServices().m_pMainFrame = &m_frame;
  glbSettings->ProgramServices().m_pApp = &m_app;
  // RecordingFrame::Commands picks messages by this id, so it is set before a dialog can post any.
  glbSettings->m_uMsgExecCmd = 0xC123;
}

void CamDlgFixture::TearDown() {
  // As the program ends: the main window closes the receivers, then the dialog goes.
  RemoveReceivers();
  m_dlg.reset();
  SetCIHostFrontFactory(nullptr);
  // The window and the application are members of the fixture, while the settings object lives on
  // for the next test; pointers left here would dangle.
  glbSettings->ProgramServices().m_pMainFrame = nullptr;
  glbSettings->ProgramServices().m_pApp = nullptr;
  glbSettings->SetStateFlags(0xFFFFFFFF, 0xFFFFFFFF, FALSE);
  tsb::ReceiversFixture::TearDown();
}

void CamDlgFixture::Tune() {
  auto device = platform::OpenDevicePath("virtual:usb/capture");
  ASSERT_TRUE(device);
  platform::TuneRequest r;
  // Must equal the frequency of the transponder line in SetUp, the only one this receiver is
  // given.
  r.frequencyKHz = 346000;
  ASSERT_TRUE(device->Tune(r));
}

void CamDlgFixture::OpenDialog(std::shared_ptr<platform::VirtualCam> cam) {
  // Only the default CAM is inserted here. A CAM passed in keeps its state, so a test can start
  // with an empty slot and insert the module later.
  if (!cam) {
    cam = std::make_shared<platform::VirtualCam>();
    cam->Insert();
  }
  m_cam = cam;
  platform::FindVirtualReceiver("usb")->AttachCiSlot(
      std::make_shared<platform::VirtualCamSlot>(m_cam));
  m_dlg = std::make_unique<CCamDlg>(glbSettings->ProgramServices());
  ASSERT_TRUE(m_dlg->Create());
  SetCIHostFrontFactory(&MakeQuickFront);  // after the dialog registered the real one
  CParamDevice* record = AddReceiver(DEVICE_FAMILY_USB2, 0, 2);
  ASSERT_EQ(glbSettings->OpenHardware(record, FALSE), 1);
  m_handle = record->GetDeviceHandle();
  ASSERT_TRUE(glbSettings->OpenCI());
  // Tests run scripts right after this call, so it returns only once the page can take them. A
  // failed ASSERT ends this function but not the test that called it.
  ASSERT_TRUE(ProcessUntil([&] { return m_dlg->IsPageReady() != FALSE; }));
}

bool CamDlgFixture::WaitForText(const std::string& id, const std::string& text) {
  std::string script = "document.getElementById('" + id + "').textContent";
  std::string last;
  // Asks the page again on each turn and keeps the latest answer, so a failure can report what was
  // shown instead. The failure is not fatal; callers that depend on the text wrap the call in
  // ASSERT_TRUE.
  bool ok = ProcessUntil([&] { return (last = PageValue(*m_dlg, script)) == text; });
  if (!ok) ADD_FAILURE() << "#" << id << " shows \"" << last << "\", not \"" << text << "\"";
  return ok;
}

std::string CamDlgFixture::ListTexts() {
  // An item's number and text run together without a space, as in "1English|2Deutsch"; an empty
  // list gives an empty string.
  return PageValue(*m_dlg,
                   "Array.from(document.querySelectorAll('#list li'))"
                   ".map(function (li) { return li.textContent; }).join('|')");
}

}  // namespace camdlg_test
