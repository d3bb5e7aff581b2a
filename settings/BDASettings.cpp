/*
 * Creates and destroys the one settings object and implements its state words, message ids and
 * receiver list. The constructor clamps the main window, makes the helpers, and then connects to
 * other running instances; the destructor takes this down explicitly. A message from another
 * instance reaches the callback given to CInstanceMessages, which forwards it to the main frame.
 * RegisterMessages runs separately, because it needs the receiver key.
 */
#include "settings/BDASettings.h"

#include "foundation/system/DeviceInstanceCheck.h"
#include "foundation/Trace.h"
#include "platform/messages/MessageNames.h"
#include "seams/MainFrameApi.h"
#include "settings/InstanceMessages.h"
#include "settings/Lnb.h"
#include "settings/ParamDevice.h"
#include "settings/ScreenSaverControl.h"

namespace {

constexpr const char* kAllAppMuteOnName = "BDA_ALLAPP_MUTEON_MSG";
constexpr const char* kInstanceTableName = "Zorb-BDA";

// Owns the object; glbSettings is only a plain pointer to it.
std::unique_ptr<CBDASettings> g_settings;

}  // namespace

CBDASettings* glbSettings = nullptr;

CBDASettings::CBDASettings(const Services& services)
    : m_pScreenSaver(services.screenSaver),
      m_pRemoteTransTable(services.remoteTransTable),
      m_pKeyboardTransTable(services.keyboardTransTable) {
  ClampToScreen(MainRect);
  if (services.makeEpgHelper) m_EpgHelper = services.makeEpgHelper(m_services);
  if (services.makeSoundMixer) m_pSoundMixer = services.makeSoundMixer(m_services);
  m_uMsgAllAppMuteOn = platform::RegisterMessageName(kAllAppMuteOnName);
  m_pDeviceInstanceCheck = std::make_unique<CDeviceInstanceCheck>(kInstanceTableName);
  if (m_pDeviceInstanceCheck->GetData()) {
    m_uMsgInstance = m_pDeviceInstanceCheck->GetMessageId();
  } else {
    // Without table data the pointer stays null and m_uMsgInstance keeps 0.
    m_pDeviceInstanceCheck.reset();
    TraceErr("CBDASettings::InitComboDevices: Invalid Pointer");
  }
  // Made last because it takes both message ids, which must be registered by then.
  m_pInstanceMessages = std::make_unique<CInstanceMessages>(
      m_uMsgAllAppMuteOn, m_uMsgInstance,
      [this](UINT message, uint64_t wParam) { DeliverInstanceMessage(message, wParam); });
}

CBDASettings::~CBDASettings() {
  // Goes first because its callback captures this and uses m_services.
  m_pInstanceMessages.reset();
  RestoreScreenSaver();
  ClearLnbMap(TRUE);
  DeleteDevices();
  m_pDeviceInstanceCheck.reset();
  m_EpgHelper.reset();
  m_pSoundMixer.reset();
}

BOOL CreateSettings(const CBDASettings::Services& services) {
  if (g_settings) {
    TraceErr("CreateSettings: the settings object exists already");
    return FALSE;
  }
  g_settings = std::make_unique<CBDASettings>(services);
  glbSettings = g_settings.get();
  return TRUE;
}

void DestroySettings() {
  // Cleared before the reset, so code that runs during destruction finds null here, not a
  // half-destroyed object.
  glbSettings = nullptr;
  g_settings.reset();
}

void CBDASettings::SetStateFlags(DWORD mask1, DWORD mask2, BOOL set) {
  if (set == 1) {
    m_dwStateFlags1.fetch_or(mask1, std::memory_order_relaxed);
    m_dwStateFlags2.fetch_or(mask2, std::memory_order_relaxed);
  } else {
    // With word 1 at 0x21, mask1 0x1 and set 0, 0x20 remains. Each word changes atomically, but
    // the pair does not.
    m_dwStateFlags1.fetch_and(~mask1, std::memory_order_relaxed);
    m_dwStateFlags2.fetch_and(~mask2, std::memory_order_relaxed);
  }
}

BOOL CBDASettings::IsStateFlag(DWORD mask1, DWORD mask2) const {
  // A zero mask never matches, so passing 0 leaves that word out of the test.
  return (m_dwStateFlags1.load(std::memory_order_relaxed) & mask1) != 0 ||
         (m_dwStateFlags2.load(std::memory_order_relaxed) & mask2) != 0;
}

void CBDASettings::RegisterMessages(const std::string& key) {
  struct Entry {
    const char* prefix;
    // A reference, so the loop below stores each id directly in its member.
    RelaxedValue<UINT>& id;
  };
  const Entry entries[] = {
      {"BDA_PLAYFILEEND_MSG_", m_uMsgPlayFileEnd},
      {"BDA_REMOTE_MSG_", m_uMsgRemote},
      {"BDA_EXEC_CMD_MSG_", m_uMsgExecCmd},
      {"BDA_UPDATE_TELETEXT_MSG_", m_uMsgUpdateTeletext},
      {"BDA_EXECCMD_EPG_MSG_", m_uMsgExecCmdEpg},
      {"BDA Notify Icon Message_", m_uMsgNotifyIcon},
      {"BDA_STARTTIMER_RECORD_MSG_", m_uMsgStartTimerRecord},
      {"BDA_RESET_SLEEPTIMER_MSG_", m_uMsgResetSleepTimer},
      {"BDA_CLOSE_APP_MSG_", m_uMsgCloseApp},
      {"BDA_RBUTTON_UP_MSG_", m_uMsgRButtonUp},
  };
  for (const Entry& entry : entries) {
    // Key "PCI2_S_0_1079" gives "BDA_REMOTE_MSG_PCI2_S_0_1079" for the second entry.
    const std::string name = entry.prefix + key;
    entry.id = platform::RegisterMessageName(name);
    if (entry.id == 0)
      TraceErr("CBDASettings::RegisterMessages() cannot register %.64s... (%zu bytes)",
               name.c_str(), name.size());
  }
}

int CBDASettings::BroadcastAllAppMuteOn() {
  return m_pInstanceMessages ? m_pInstanceMessages->BroadcastMuteOn() : -1;
}

void CBDASettings::DeliverInstanceMessage(UINT message, uint64_t wParam) {
  // Without a main window the message is dropped, not queued.
  if (IMainFrame* frame = m_services.GetMainWnd()) frame->PostFrameMessage(message, wParam, 0);
}

void CBDASettings::AddDevice(std::unique_ptr<CParamDevice> device) {
  // Null is ignored; other records go to the end, which keeps the selection order that
  // GetDevicePtr positions rely on.
  if (device) m_arrDevices.push_back(std::move(device));
}

void CBDASettings::DeleteDevices() { m_arrDevices.clear(); }

