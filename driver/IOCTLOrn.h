// The high-end card (family 6): found and opened, identified by name only. Its infrared path
// is never started; the destructor still withdraws the IR event, as the driver expects.
#pragma once

#include "driver/IOCTLBase.h"

class CIOCTLOrn : public CIOCTLBase {
 public:
  CIOCTLOrn();
  ~CIOCTLOrn() override;

  BOOL GetHwIdx(uint32_t* out) override;  // 0, without asking the driver
  BOOL OpenDevice(uint32_t n) override;
  BOOL GetDevicePath(char* buffer, int size) override;

  // The event id the driver signals, or 0 to withdraw it.
  BOOL SetIrEvent(uint32_t event);

 private:
  uint32_t m_irEvent = 0;
};
