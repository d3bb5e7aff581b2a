/*
 * Copies receiver records and answers questions about them from their two parts. Each getter tests
 * the digital part against that field's own unset value and falls back to the analog part, field
 * by field, so one record can answer from both parts. Copying leaves what belongs to an open
 * receiver with the record that opened it.
 */
#include "settings/ParamDevice.h"

#include <cstring>

#include "settings/DeviceRemovalWatch.h"

// The target keeps its own hDevice, so a copy neither gains nor loses an open device.
void DeviceParam::Copy(const DeviceParam& source) {
  nHwIndex = source.nHwIndex;
  nDeviceIndex = source.nDeviceIndex;
  std::memcpy(szTunerName, source.szTunerName, sizeof szTunerName);
  std::memcpy(szCaptureName, source.szCaptureName, sizeof szCaptureName);
  std::memcpy(szMacAddress, source.szMacAddress, sizeof szMacAddress);
  std::memcpy(szDeviceIds, source.szDeviceIds, sizeof szDeviceIds);
  nNetworkType = source.nNetworkType;
  nFrontEndType = source.nFrontEndType;
  nDeviceFamily = source.nDeviceFamily;
  bInUse = source.bInUse;
  nListIndex = source.nListIndex;
}

CParamDevice::CParamDevice() = default;

// Defined here because unique_ptr needs the complete CDeviceRemovalWatch to delete it; the header
// only declares that class.
CParamDevice::~CParamDevice() = default;

void CParamDevice::Copy(const CParamDevice& source) {
  m_Digital.Copy(source.m_Digital);
  m_Analog.Copy(source.m_Analog);
  m_dwFlags = source.m_dwFlags;
  m_bInUse = source.m_bInUse;
  std::memcpy(m_szPlayFile, source.m_szPlayFile, sizeof m_szPlayFile);
}

int CParamDevice::GetNetworkType() const {
  return m_Digital.nNetworkType != 0 ? m_Digital.nNetworkType : m_Analog.nNetworkType;
}

int CParamDevice::GetDeviceType() const {
  return m_Digital.nDeviceFamily != 0 ? m_Digital.nDeviceFamily : m_Analog.nDeviceFamily;
}

int CParamDevice::GetDeviceIndex() const {
  // Index 0 is a real device, so unset is -1 here: digital -1 with analog 0 gives 0.
  return m_Digital.nDeviceIndex != -1 ? m_Digital.nDeviceIndex : m_Analog.nDeviceIndex;
}

BDAAPI_HANDLE CParamDevice::GetDeviceHandle() const {
  return m_Digital.hDevice != BDAAPI_INVALID_HANDLE ? m_Digital.hDevice : m_Analog.hDevice;
}

bool CParamDevice::HasAnalogPart() const { return !FieldText(m_Analog.szTunerName).empty(); }

std::string CParamDevice::GetMacAddress() const {
  std::string mac = FieldText(m_Digital.szMacAddress);
  if (mac.empty()) mac = FieldText(m_Analog.szMacAddress);
  return mac.empty() ? "00 00 00 00 00" : mac;
}
