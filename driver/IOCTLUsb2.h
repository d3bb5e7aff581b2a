// The USB boxes: the maker's DVB box (family 3), the other vendor's box (family 4, its own
// code set) and the maker's DSS box (family 5).
#pragma once

#include "driver/IOCTLBase.h"
#include "driver/SectionFilterSet.h"

class CIOCTLUsb2 : public CIOCTLBase {
 public:
  // The maker's DVB box.
  CIOCTLUsb2();
  // makerCodes 1: the maker's code set; 0: the other vendor's.
  CIOCTLUsb2(const char* name, int32_t makerCodes);

  BOOL GetHwIdx(uint32_t* out) override;
  BOOL OpenDevice(uint32_t n) override;
  BOOL GetDevicePath(char* buffer, int size) override;

  int SetRecordState(int32_t state);
  int GetDriverStatus(int32_t* c1, int32_t* c2, int32_t* c3, int32_t* c4, int32_t* c5,
                      int32_t* c6, int32_t* c7);
  // enable and the event id (platform::DeviceEvent) the driver signals per key code.
  BOOL SetIrEvent(BOOL enable, uint32_t event);
  BOOL ReadIrCode(uint32_t* code);
  BOOL GetMAC(uint32_t* low, uint32_t* high);
  BOOL GetUSBSpeed(int32_t* speed);
  int SendDiSEqCMsg(const uint8_t* message, uint8_t length, uint8_t repeat, uint8_t burst,
                    uint8_t polarisation);
  int SetDVBTAntPwr(int32_t on);
  BOOL GetDrvVersion(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4);
  BOOL GetDeviceIDs(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d);
  int GetDVBTFakeMode(int32_t* flag);

  int OpenSectionFilter(uint32_t mode, uint16_t pid, const uint8_t* filter, const uint8_t* mask,
                        uint8_t count, uint8_t* index);
  int ReadSection(uint8_t index, uint8_t* buffer, uint16_t* length, uint32_t timeoutMs);
  int CloseSectionFilter(uint8_t index);

  // The request code, then n data bytes; 0 when exactly m answer bytes came back, else 5.
  int VendorRequest(uint8_t request, const uint8_t* data, uint8_t n, uint8_t* answer, uint8_t m);

  // The Common Interface slot of a Linux DVB adapter's CA device in link mode (the kCaLink*
  // requests of platform/devices/ControlCodes.h). FALSE when the request failed, also when the
  // device does not know it (the maker's drivers, the virtual receivers).
  BOOL CaLinkInfo(uint32_t* flags);
  BOOL CaLinkReset();
  BOOL CaLinkWrite(uint8_t slot, uint8_t tcid, const uint8_t* tpdu, size_t length);
  // Slot, transport connection id and one TPDU into buffer (at least kCaLinkHeader +
  // kCaLinkMaxTpdu bytes); *length 0 when none waits.
  BOOL CaLinkRead(uint8_t* buffer, size_t size, size_t* length);

  int32_t IsOtherVendor() const { return m_bOtherVendor; }

 private:
  const platform::ctl::CodeSet& Codes() const;

  CSectionFilterSet m_sectionFilters;
  const int32_t m_bOtherVendor;
};
