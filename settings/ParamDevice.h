// The receiver record: one per receiver in the settings object's receiver list, with a digital
// and an analog part of one layout, the played file and the kind of the receiver.
//
// This file holds the record's data as the settings object keeps it; the record operations
// (copies, the accessors that prefer the digital part) come with the receiver list operations.
//
// Threads: the records are read and changed on the GUI thread, except the in-use marks, which
// a graph's start and stop and the receiver selection set while other threads read them.
#pragma once

#include "driver/BdaApi.h"
#include "platform/core/Types.h"
#include "settings/RelaxedValue.h"

struct DeviceParam {
  static constexpr int NAME_SIZE = 256;
  static constexpr int TEXT_SIZE = 20;

  int nHwIndex = -1;              // hardware index of the device
  int nDeviceIndex = -1;          // index within its family, as given to bdaapiOpen
  char szTunerName[NAME_SIZE] = {};    // analog part: the analog tuner
  char szCaptureName[NAME_SIZE] = {};  // analog part: the analog capture
  char szMacAddress[TEXT_SIZE] = {};   // "%02X %02X %02X %02X %02X %02X"
  char szDeviceIds[TEXT_SIZE] = {};    // "%04x %04x" of vendor and product id
  int nNetworkType = 0;           // 1 DVB-S, 2 DVB-C, 3 DVB-T; 0 unknown
  int nFrontEndType = 0;          // FRONTEND_TYPE
  int nDeviceFamily = 0;          // DEVICE_FAMILY 1..6; 0 without hardware
  RelaxedValue<int> bInUse{0};    // 1 while another running program holds the device
  int nListIndex = -1;            // position in the receiver selection, 0-based
  BDAAPI_HANDLE hDevice = BDAAPI_INVALID_HANDLE;  // open driver handle
};

class CParamDevice {
 public:
  // Bits of m_dwFlags.
  static constexpr DWORD FLAG_DIGITAL = 1;
  static constexpr DWORD FLAG_ANALOG = 2;
  static constexpr DWORD FLAG_NETWORK = 4;
  static constexpr DWORD FLAG_PLAY = 8;
  static constexpr int PATH_SIZE = 256;

  CParamDevice() = default;
  CParamDevice(const CParamDevice&) = delete;
  CParamDevice& operator=(const CParamDevice&) = delete;

  DeviceParam m_Digital;
  DeviceParam m_Analog;  // a hybrid card has both parts with the same device index
  char m_szPlayFile[PATH_SIZE] = {};  // file played through this record (play-only records)
  DWORD m_dwFlags = 0;
  RelaxedValue<int> m_bInUse{0};  // 1 while a started graph uses the record
};
