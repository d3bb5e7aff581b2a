// The low-cost PCI card (family 1): its capture device and, on older cards, its tuner devices.
// Besides the common requests it reaches the card's local bus (DEBI) for the infrared register
// and the Common Interface slot.
#pragma once

#include <atomic>

#include "driver/IOCTLBase.h"
#include "driver/SectionFilterSet.h"

class CIOCTLMrl2 : public CIOCTLBase {
 public:
  // tunerFlag 1: a tuner device (network-tuner category); 0: the capture device.
  CIOCTLMrl2(const char* name, int32_t tunerFlag);

  BOOL GetHwIdx(uint32_t* out) override;
  BOOL OpenDevice(uint32_t n) override;
  BOOL GetDevicePath(char* buffer, int size) override;

  int SetRecordState(int32_t state);
  int GetDriverStatus(int32_t* c1, int32_t* c2, int32_t* c3, int32_t* c4, int32_t* c5,
                      int32_t* c6, int32_t* c7);
  // The event id (platform::DeviceEvent) the driver signals per infrared word; 0 withdraws it.
  BOOL SetIrEvent(uint32_t event);
  BOOL GetMAC(uint32_t* low, uint32_t* high);
  int SendDiSEqCMsg(const uint8_t* message, uint8_t length, uint8_t repeat, uint8_t burst,
                    uint8_t polarisation);
  BOOL GetDrvVersion(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4);
  BOOL GetDeviceIDs(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d);
  int GetDVBTFakeMode(int32_t* flag);

  int OpenSectionFilter(uint32_t mode, uint16_t pid, const uint8_t* filter, const uint8_t* mask,
                        uint8_t count, uint8_t* index);
  int ReadSection(uint8_t index, uint8_t* buffer, uint16_t* length, uint32_t timeoutMs);
  int CloseSectionFilter(uint8_t index);

  // The local bus. Each access reports its own outcome through `failed` (when given); the
  // object also keeps the last outcome in its DEBI error flag. A closed device fails.
  void DebiSetTimeout(int32_t timeout);
  uint8_t DebiReadByte(uint16_t address, BOOL* failed = nullptr);
  uint16_t DebiReadWord(uint16_t address, BOOL* failed = nullptr);
  BOOL DebiWriteByte(uint16_t address, uint8_t value);
  int32_t TakeDebiError() { return m_nDebiError.exchange(0); }

  // 1 routes the transport stream through the CI module, 0 around it.
  int SetVideoPort(int32_t mode, int32_t* result);

  int32_t IsTuner() const { return m_bTuner; }

 private:
  CSectionFilterSet m_sectionFilters;
  const int32_t m_bTuner;
  std::atomic<int32_t> m_nDebiError{0};
};
