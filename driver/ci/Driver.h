// The DRV layer: the physical task's only way to the module, through the host front.
#pragma once

#include "driver/ci/CiDefs.h"

class CCiHost;

class CDriver {
 public:
  explicit CDriver(CCiHost* target) : m_target(target) {}
  virtual ~CDriver() = default;
  CDriver(const CDriver&) = delete;
  CDriver& operator=(const CDriver&) = delete;

  // The slot's driver handle (the slot number); negative on failure.
  int DRV_Open(int slot);
  // Bytes written to / read from the data register; must equal the length.
  int DRV_Write(int handle, WORD length, const BYTE* data);
  int DRV_Read(int handle, WORD length, BYTE* buffer);
  // Negative on failure.
  int DRV_Ioctl(int handle, int command, DrvIoctlRecord& record);
  int DRV_Close(int handle);

 private:
  CCiHost* m_target;
};
