// Base of the driver device classes: finds a device by category and FriendlyName through the
// device layer, opens its path, and sends the device control requests whose layouts
// platform/devices/ControlCodes.h fixes.
//
// One object serves several threads at once (GUI, card infrared, CI worker): requests are
// synchronous and independent; the class holds no lock of its own.
#pragma once

#include <memory>
#include <string>

#include "driver/BdaApiTypes.h"
#include "driver/DriverAccess.h"
#include "platform/devices/ControlCodes.h"
#include "platform/devices/Devices.h"

class CIOCTLBase : public CDriverAccess {
 public:
  ~CIOCTLBase() override;

  virtual BOOL GetHwIdx(uint32_t* out) = 0;
  // Opens the n-th device (0-based, enumeration order) of the object's name and category,
  // closing an open one first.
  virtual BOOL OpenDevice(uint32_t n) = 0;
  virtual BOOL GetDevicePath(char* buffer, int size) = 0;

  // Number of devices of the category whose FriendlyName equals name exactly.
  static int GetDeviceCount(platform::DeviceCategory category, const char* name);
  // The "DevicePath" of the n-th such device; FALSE when there is none or it does not fit.
  static BOOL FindDevicePath(platform::DeviceCategory category, const char* name, int n,
                             char* buffer, int size);
  // FALSE when the path is longer than size - 1 characters.
  static BOOL ReadDevicePath(const platform::DeviceEntry& device, char* buffer, int size);

  BOOL CloseDevice();
  BOOL IsOpen() const { return m_hDevice != nullptr; }
  int GetCount() const { return m_nDeviceCount; }
  int GetOpenedIndex() const { return m_nOpenedIndex; }
  // What the device layer's removal watch reports for this device; empty while closed.
  std::string GetHardwareId() const;

 protected:
  CIOCTLBase(platform::DeviceCategory category, const char* name, bool storeName);

  // The shared part of OpenDevice; storePath as the subclass keeps the found path.
  BOOL OpenNth(uint32_t n, bool storePath);
  BOOL CopyDevicePath(char* buffer, int size) const;

  // One control request; FALSE when the device is closed or the request failed.
  BOOL Request(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
               uint32_t* returned);
  // A request without in-buffer that must answer exactly `size` bytes.
  BOOL QueryExact(uint32_t code, void* out, uint32_t size);

  // The operations PCI and USB classes share, with the code of the object's set.
  int SetRecordStateWith(uint32_t code, int32_t state);
  int GetDriverStatusWith(uint32_t code, int32_t* counters[7]);
  BOOL GetMACWith(uint32_t code, uint32_t* low, uint32_t* high);
  BOOL GetDrvVersionWith(uint32_t code, uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4);
  BOOL GetDeviceIDsWith(uint32_t code, bool pciOrder, uint16_t* a, uint16_t* b, uint16_t* c,
                        uint16_t* d);
  int GetDVBTFakeModeWith(uint32_t code, int32_t* flag);
  int SendDiSEqCMsgWith(uint32_t code, const uint8_t* message, uint8_t length, uint8_t repeat,
                        uint8_t burst, uint8_t polarisation);

  const platform::DeviceCategory m_category;
  int32_t m_nDeviceCount = 0;
  std::unique_ptr<platform::Device> m_hDevice;  // null while closed
  char m_szFriendlyName[BDAAPI_NAME_SIZE] = {};
  char m_szDevicePath[BDAAPI_NAME_SIZE] = {};
  int32_t m_nOpenedIndex = -1;

 private:
  const std::string m_lookupName;
};
