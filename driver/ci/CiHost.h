// What the EN 50221 stack needs from the host front that owns it: the physical access of the
// DRV layer and the sink of the stack's host messages.
//
// Every call comes from inside a stack operation, that is on the thread that holds the host
// front's stack lock (the CI worker or a caller of a CI_* operation); implementations must not
// take that lock again and must not call back into the stack, with one exception: DrvIoctl with
// DRV_CONTROL / DRV_CONTROL_RESET and value 0 releases the module's reset line and then re-runs
// CCIDriver::CI_InitLib, after which the host re-applies its configuration words (CI_InitLib
// writes the defaults). No call may wait for the module.
#pragma once

#include "driver/ci/CiDefs.h"

class CCiHost {
 public:
  virtual ~CCiHost() = default;

  // Opens the slot; returns its driver handle (the slot number), negative on failure.
  virtual int DrvOpen(int slot) = 0;
  // Writes length bytes to the data register; returns the number written.
  virtual int DrvWrite(int slot, WORD length, const BYTE* data) = 0;
  // Reads length bytes from the data register into buffer; returns the number read.
  virtual int DrvRead(int slot, WORD length, BYTE* buffer) = 0;
  // One DRV_Ioctl command (DrvCommand) with its record; negative on failure. Card detect
  // returns a positive value on success.
  virtual int DrvIoctl(int slot, int command, DrvIoctlRecord& record) = 0;

  // Hosts whose device frames LPDUs itself (a kernel CA device does the CIS, the COR, the
  // buffer size and the LPDU framing) join at the transport layer: the stack hands them whole
  // TPDUs here (see CCIDriver::CI_SetTransportOnly). Returns the bytes written, negative when
  // the host cannot.
  virtual int TpduWrite(int slot, BYTE tcid, const BYTE* tpdu, WORD length) {
    (void)slot;
    (void)tcid;
    (void)tpdu;
    (void)length;
    return -1;
  }

  // A host message of the stack (1-based slot, type 1, the record and the length passed). The
  // data is valid during the call only.
  virtual WORD CI_MessageHandler(BYTE slot, BYTE type, const BYTE* data, WORD length) = 0;
};
