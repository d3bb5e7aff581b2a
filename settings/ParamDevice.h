// The receiver record: one per receiver in the settings object's receiver list, with a digital
// and an analog part of one layout, the played file, the kind of the receiver and the watch
// that reports the receiver's removal while it is open.
//
// A value of the record is the digital part's value, or the analog part's when the digital one
// is unset (0 for numbers, -1 for the index, BDAAPI_INVALID_HANDLE for the handle, empty for
// texts). So a digital or hybrid receiver is known by its digital part and an analog-only one by
// its analog part.
//
// Threads: the records are read and changed on the GUI thread, except the in-use marks, which
// a graph's start and stop and the receiver selection set while other threads read them.
#pragma once

#include <memory>
#include <string>

#include "driver/BdaApi.h"
#include "platform/core/Types.h"
#include "settings/RelaxedValue.h"

class CDeviceRemovalWatch;

// Which of the receiver's key names CBDASettings::GenerateDeviceKey makes.
enum DeviceKeyKind : int {
  DEVICE_KEY_REGISTRY = 0,  // ends in 1079: names the receiver's registry sections
  DEVICE_KEY_LIST = 1,      // ends in 1082: names the receiver's channel list file
};

struct DeviceParam {
  static constexpr int NAME_SIZE = 256;
  static constexpr int TEXT_SIZE = 20;

  DeviceParam() = default;
  DeviceParam(const DeviceParam&) = delete;
  DeviceParam& operator=(const DeviceParam&) = delete;

  // Copies every field except the open handle.
  void Copy(const DeviceParam& source);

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

  CParamDevice();
  // Ends the removal watch; the driver handle is the settings object's to close before.
  ~CParamDevice();
  CParamDevice(const CParamDevice&) = delete;
  CParamDevice& operator=(const CParamDevice&) = delete;

  // Copies both parts (without their handles), the flags, the in-use mark and the play file;
  // neither handle nor removal watch nor instance slot.
  void Copy(const CParamDevice& source);

  // By the record's rule: the digital part's value, else the analog part's.
  int GetNetworkType() const;
  int GetDeviceType() const;  // the device family
  int GetDeviceIndex() const;
  BDAAPI_HANDLE GetDeviceHandle() const;
  // The digital part's MAC text, else the analog part's, else "00 00 00 00 00".
  std::string GetMacAddress() const;
  // A hybrid or analog receiver: the analog part names a tuner.
  bool HasAnalogPart() const;

  DeviceParam m_Digital;
  DeviceParam m_Analog;  // a hybrid card has both parts with the same device index
  char m_szPlayFile[PATH_SIZE] = {};  // file played through this record (play-only records)
  DWORD m_dwFlags = 0;
  RelaxedValue<int> m_bInUse{0};  // 1 while a started graph uses the record
  // Reports the receiver's removal to the main window while it is open (USB receivers with a
  // main window); null otherwise. Made and ended by the settings object's hardware opening.
  std::unique_ptr<CDeviceRemovalWatch> m_hDevNotify;
  // This program holds the receiver's slot in the device-instance table, so closing the
  // receiver frees it (and never the slot of another program that holds the receiver).
  BOOL m_bInstanceSlot = FALSE;
};

// A text field of a record as a string: up to its first zero, never beyond the field.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field, length);
}
