// Opening and closing the receivers of the list: driver handles, infrared receivers, antenna
// power, removal watches and device-instance slots; the first receiver's Common Interface
// through the CAM dialog, and descrambling.
#include <mutex>

#include "driver/RemoteControl.h"
#include "foundation/system/DeviceInstanceCheck.h"
#include "foundation/Trace.h"
#include "platform/threads/TickClock.h"
#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/CamDlgApi.h"
#include "settings/CardRemoteCtrl.h"
#include "settings/DeviceRemovalWatch.h"
#include "settings/ParamDevice.h"

namespace {

// The name the TV program writes into its slots of the device-instance table.
constexpr const char* kInstanceName = "Zorb-BDA-TV";

bool IsOpenHandle(BDAAPI_HANDLE handle) { return handle && handle != BDAAPI_INVALID_HANDLE; }

// The card's infrared receiver is started by the driver API through this factory.
void RegisterCardServices() {
  static std::once_flag once;
  std::call_once(once, [] { SetCardIrFactory(&CRemoteControl::Create); });
}

// Families 4 and 5 have no region in the device-instance table.
bool HasInstanceRegion(int family) { return family == 1 || family == 2 || family == 3 || family == 6; }

WORD SlotIndex(const CParamDevice& device) {
  return static_cast<WORD>(device.GetDeviceIndex() & 0xFFFF);
}

// The handle goes to the parts the flags name. A record that names neither keeps it in the part
// the record rule reads, so that closing finds it.
void StoreHandle(CParamDevice& device, BDAAPI_HANDLE handle) {
  const bool digital = (device.m_dwFlags & CParamDevice::FLAG_DIGITAL) != 0;
  const bool analog = (device.m_dwFlags & CParamDevice::FLAG_ANALOG) != 0;
  if (digital) device.m_Digital.hDevice = handle;
  if (analog) device.m_Analog.hDevice = handle;
  if (!digital && !analog)
    (device.m_Digital.nDeviceFamily != 0 ? device.m_Digital : device.m_Analog).hDevice = handle;
}

}  // namespace

IRemoteCtrl* CBDASettings::GetRemoteCtrl() {
  if (m_pRemoteCtrl) return m_pRemoteCtrl;
  if (!m_pOwnRemoteCtrl) m_pOwnRemoteCtrl = std::make_unique<CCardRemoteCtrl>(*this);
  return m_pOwnRemoteCtrl.get();
}

int CBDASettings::OpenHardware(CParamDevice* device, BOOL attachIR) {
  if (!device) {
    TraceErr("CBDASettings::OpenHardware() Invalid Pointer!");
    return 0;
  }
  if (device->m_dwFlags & (CParamDevice::FLAG_NETWORK | CParamDevice::FLAG_PLAY)) return 1;
  // A second open would leak the first handle.
  if (device->GetDeviceHandle() != BDAAPI_INVALID_HANDLE) {
    TraceWarning("CBDASettings::OpenHardware() the receiver is open already");
    return 1;
  }
  RegisterCardServices();
  const int index = device->GetDeviceIndex();
  const BDAAPI_HANDLE handle = index < 0 ? BDAAPI_INVALID_HANDLE
                                         : bdaapiOpen(device->GetDeviceType(), uint32_t(index));
  if (handle == BDAAPI_INVALID_HANDLE) {
    TraceErr("CBDASettings::OpenHardware() Error Open Device!");
    return -1;
  }
  StoreHandle(*device, handle);
  if (device == GetFirstDevice()) m_hFirstDevice = handle;
  IMainFrame* frame = m_services.GetMainWnd();
  if (attachIR == 1 && frame) GetRemoteCtrl()->OpenByType(frame, handle);
  SetDVBTAntPwr(device, ActiveAntennaPower);
  if (device->GetDeviceType() == DEVICE_FAMILY_USB2 && frame) WatchRemoval(device, handle);
  AddInstanceSlot(device);
  return 1;
}

void CBDASettings::CloseHardware(CParamDevice* device) {
  if (!device) {
    TraceErr("CBDASettings::CloseHardware() Invalid Pointer!");
    return;
  }
  device->m_hDevNotify.reset();
  const BDAAPI_HANDLE handle = device->GetDeviceHandle();
  if (handle != BDAAPI_INVALID_HANDLE) {
    StopDescramblingOf(handle);
    bdaapiCloseCI(handle);
  }
  GetRemoteCtrl()->Close(handle);
  if (handle != BDAAPI_INVALID_HANDLE) bdaapiClose(handle);
  device->m_Digital.hDevice = BDAAPI_INVALID_HANDLE;
  device->m_Analog.hDevice = BDAAPI_INVALID_HANDLE;
  DelInstanceSlot(device);
}

BOOL CBDASettings::OpenAllHardware() {
  BOOL all = TRUE;
  for (size_t i = 0; i < m_arrDevices.size(); ++i)
    if (OpenHardware(m_arrDevices[i].get(), i == 0 ? TRUE : FALSE) != 1) all = FALSE;
  return all;
}

void CBDASettings::CloseAllHardware() {
  for (const auto& device : m_arrDevices)
    if (device) CloseHardware(device.get());
}

void CBDASettings::WatchRemoval(CParamDevice* device, BDAAPI_HANDLE handle) {
  std::string identity = bdaapiGetDeviceHandle(handle);
  if (identity.empty()) {
    TraceWarning("CBDASettings::OpenHardware() the receiver has no identity, its removal is not "
                 "watched");
    return;
  }
  uint64_t position = 0;
  for (size_t i = 0; i < m_arrDevices.size(); ++i)
    if (m_arrDevices[i].get() == device) position = i + 1;
  device->m_hDevNotify = std::make_unique<CDeviceRemovalWatch>(
      std::move(identity), [this, position] {
        if (IMainFrame* frame = m_services.m_pMainFrame.load())
          frame->PostFrameMessage(CDeviceRemovalWatch::MessageId(), position, 0);
      });
}

void CBDASettings::AddInstanceSlot(CParamDevice* device) {
  const int family = device->GetDeviceType();
  if (!m_pDeviceInstanceCheck || !HasInstanceRegion(family)) return;
  device->m_bInstanceSlot = m_pDeviceInstanceCheck->Add(family, SlotIndex(*device), kInstanceName);
  if (!device->m_bInstanceSlot)
    TraceWarning("CBDASettings::OpenHardware() receiver %d/%d is not in the device-instance table",
                 family, device->GetDeviceIndex());
}

void CBDASettings::DelInstanceSlot(CParamDevice* device) {
  if (!device->m_bInstanceSlot) return;
  device->m_bInstanceSlot = FALSE;
  if (m_pDeviceInstanceCheck)
    m_pDeviceInstanceCheck->Del(device->GetDeviceType(), SlotIndex(*device));
}

void CBDASettings::SetDVBTAntPwr(CParamDevice* device, int on) {
  if (!device) {
    TraceErr("CBDASettings::SetDVBTAntPwr() Invalid Pointer!");
    return;
  }
  if (device->GetDeviceType() != DEVICE_FAMILY_USB2 || device->GetNetworkType() != 3) return;
  m_bAntennaPowerUsed = 1;
  if (bdaapiSetDVBTAntPwr(device->GetDeviceHandle(), on) != BDAAPI_OK)
    TraceErr("CBDASettings::SetDVBTAntPwr() Error SetDVBTAntPwr()!");
  else
    TraceMsg("CBDASettings::SetDVBTAntPwr() SUCCESS");
}

// ---------------------------------------------------------------------------------------------
// Common Interface and descrambling of the first receiver

// The main window turns CAM states into the CAM button: 0 hides the dialog, 1 and 2 are the
// module-ready and no-module pictures, 4 starts the busy blink and 5 ends it.
void CBDASettings::PostCamState(IMainFrame* frame, int state) {
  frame->PostFrameMessage(m_uMsgExecCmd, CMD_CAMSTATE, state);
}

void CBDASettings::StopDescramblingOf(BDAAPI_HANDLE handle) {
  if (handle != m_hFirstDevice.load()) return;
  // The descrambling thread uses this handle: it must have ended before the CI and the device
  // close under it.
  if (ICamDlg* cam = m_services.m_pCamDlg.load()) cam->StopDescramblingThread();
  m_hFirstDevice = BDAAPI_INVALID_HANDLE;
}

int CBDASettings::OpenDeviceCI(BDAAPI_HANDLE handle) {
  if (handle == BDAAPI_INVALID_HANDLE) return 0;
  IMainFrame* frame = m_services.GetMainWnd();
  if (!frame) {
    TraceMsg("CDigitalGraph::OpenCI() Failed to Open CI!");
    return 0;
  }
  frame->CreateCamDlg();
  ICamDlg* cam = m_services.m_pCamDlg.load();
  if (!cam) {
    TraceErr("CBDASettings::OpenDeviceCI() no CAM dialog, the Common Interface stays closed");
    return 0;
  }
  if (OpenCamInterface(frame, cam, handle) == 1) {
    SetStateFlags(STATE_CI_OPEN, 0, TRUE);
    PostCamState(frame, 2);
    if (ShowKey == -1) frame->ExecCommand(CMD_KEYON);
  } else {
    frame->DestroyCamDlg();
  }
  return 1;
}

// The one place that opens the Common Interface through the CAM dialog: the dialog registers
// its callbacks, the main window learns the busy state before and the failure after.
BOOL CBDASettings::OpenCamInterface(IMainFrame* frame, ICamDlg* cam, BDAAPI_HANDLE handle) {
  m_dwCIOpenTick = platform::TickCount();
  if (frame) PostCamState(frame, 4);
  if (cam->OpenCI(handle) == 1) return TRUE;
  if (frame) PostCamState(frame, 0);
  return FALSE;
}

int CBDASettings::IsCamReady() {
  ICamDlg* cam = m_services.m_pCamDlg.load();
  if (!IsStateFlag(STATE_CI_OPEN, 0) || !cam) return 1;
  if (cam->IsCamReady() != 1) return 0;
  if (IMainFrame* frame = m_services.GetMainWnd()) PostCamState(frame, 1);
  return 1;
}

BDAAPI_HANDLE CBDASettings::FirstOpenHandle(const char* operation, BOOL traceMissingRecord) {
  const CParamDevice* first = GetFirstDevice();
  if (!first && traceMissingRecord) {
    TraceErr("CBDASettings::%s: Inavlid device pointer!", operation);
    return BDAAPI_INVALID_HANDLE;
  }
  const BDAAPI_HANDLE handle = first ? first->GetDeviceHandle() : BDAAPI_INVALID_HANDLE;
  if (IsOpenHandle(handle)) return handle;
  TraceErr("CBDASettings::%s: Inavlid device handle!", operation);
  return BDAAPI_INVALID_HANDLE;
}

ICamDlg* CBDASettings::CamCommandTarget(const char* operation, BDAAPI_HANDLE& handle) {
  ICamDlg* cam = m_services.m_pCamDlg.load();
  if (!cam) {
    TraceErr("CBDASettings::%s: Inavlid pointer!", operation);
    return nullptr;
  }
  handle = FirstOpenHandle(operation, FALSE);
  return handle != BDAAPI_INVALID_HANDLE ? cam : nullptr;
}

BOOL CBDASettings::OpenCI() {
  BDAAPI_HANDLE handle = BDAAPI_INVALID_HANDLE;
  ICamDlg* cam = CamCommandTarget("OpenCI", handle);
  if (!cam) return FALSE;
  return OpenCamInterface(m_services.GetMainWnd(), cam, handle);
}

BOOL CBDASettings::CloseCI() {
  BDAAPI_HANDLE handle = BDAAPI_INVALID_HANDLE;
  ICamDlg* cam = CamCommandTarget("CloseCI", handle);
  if (!cam) return FALSE;
  if (IMainFrame* frame = m_services.GetMainWnd()) {
    PostCamState(frame, 5);
    PostCamState(frame, 2);
  }
  return cam->CloseCI(handle);
}

int CBDASettings::StartStopDescrambling(int serviceId) {
  const BDAAPI_HANDLE handle = m_hFirstDevice.load();
  if (!handle) {
    TraceErr("CBDASettings::StartStopDescrambling: pDevice = NULL");
    return BDAAPI_CI_NOT_OPEN;
  }
  if (serviceId < 0 || serviceId > 0xFFFF) {
    TraceErr("CBDASettings::StartStopDescrambling: invalid service id %d", serviceId);
    return BDAAPI_FAILED;
  }
  return bdaapiStartStopDescrambling(handle, static_cast<uint16_t>(serviceId));
}

// ---------------------------------------------------------------------------------------------
// Infrared receivers and parts of the first receiver

void CBDASettings::OpenIR() {
  const BDAAPI_HANDLE handle = FirstOpenHandle("OpenIR", TRUE);
  if (handle == BDAAPI_INVALID_HANDLE) return;
  if (IMainFrame* frame = m_services.GetMainWnd()) GetRemoteCtrl()->OpenByType(frame, handle);
}

void CBDASettings::CloseIR() {
  const BDAAPI_HANDLE handle = FirstOpenHandle("CloseIR", TRUE);
  // Closing needs no main window: the receivers stop posting to it.
  if (handle != BDAAPI_INVALID_HANDLE) GetRemoteCtrl()->Close(handle);
}

BOOL CBDASettings::HasDigitalDevice() const {
  const CParamDevice* first = GetFirstDevice();
  return first && !FieldText(first->m_Digital.szCaptureName).empty() ? TRUE : FALSE;
}

BOOL CBDASettings::HasAnalogDevice() const {
  const CParamDevice* first = GetFirstDevice();
  return first && first->HasAnalogPart() ? TRUE : FALSE;
}
