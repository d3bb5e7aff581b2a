// The hybrid analog/DVB-T PCI card (family 2): identification only.
#pragma once

#include "driver/IOCTLBase.h"

class CIOCTLMrl3 : public CIOCTLBase {
 public:
  // 0: the digital capture device (receiver-component category); 1: its video-input device;
  // any other value counts and opens nothing.
  explicit CIOCTLMrl3(int32_t selector);

  BOOL GetHwIdx(uint32_t* out) override;
  BOOL OpenDevice(uint32_t n) override;
  BOOL GetDevicePath(char* buffer, int size) override;

  BOOL GetMAC(uint32_t* low, uint32_t* high);
  BOOL GetDrvVersion(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4);
  BOOL GetDeviceIDs(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d);

 private:
  const int32_t m_nSelector;
};
