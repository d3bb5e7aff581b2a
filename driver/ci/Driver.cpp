/*
 * Passes open, write, read and ioctl calls on to the host front, after turning a null target or
 * buffer into a traced -1. The front's result comes back unchanged, so callers still have to
 * compare byte counts themselves.
 */
#include "driver/ci/Driver.h"

#include "driver/ci/CiHost.h"
#include "foundation/Trace.h"

int CDriver::DRV_Open(int slot) {
  if (!m_target) {
    TraceErr("DRIVER DRV_Open: Invalid Pointer");
    return -1;
  }
  return m_target->DrvOpen(slot);
}

int CDriver::DRV_Write(int handle, WORD length, const BYTE* data) {
  if (!m_target || !data) {
    TraceErr("DRIVER DRV_Write: Invalid Pointer");
    return -1;
  }
  return m_target->DrvWrite(handle, length, data);
}

int CDriver::DRV_Read(int handle, WORD length, BYTE* buffer) {
  if (!m_target || !buffer) {
    TraceErr("DRIVER DRV_Read: Invalid Pointer");
    return -1;
  }
  return m_target->DrvRead(handle, length, buffer);
}

int CDriver::DRV_Ioctl(int handle, int command, DrvIoctlRecord& record) {
  if (!m_target) {
    TraceErr("DRIVER DRV_Ioctl: Invalid Pointer");
    return -1;
  }
  return m_target->DrvIoctl(handle, command, record);
}

// Nothing is kept per handle here, so closing succeeds even without a target.
int CDriver::DRV_Close(int) { return 0; }
