// ca0 of the simulated adapter as the Linux 6.1 dvb_ca_en50221 core keeps its one slot, in the
// core's poll mode (the driver reports card detect and readiness when asked; no interrupts).
//
// The core's CA thread brings a module up through these states:
//   NONE -(card detect)-> UNINITIALISED -(module reset)-> WAITREADY -(ready)-> VALIDATE
//   -(CIS parsed, COR written, RS)-> WAITFR -(FR)-> LINKINIT -(buffer size)-> RUNNING
// WAITREADY and WAITFR give the module 10 s; past them, and for a CIS it cannot use, the slot is
// INVALID, which CA_GET_SLOT_INFO reports as no module at all. INVALID stays until CA_RESET or
// until the card is pulled. A link initialisation that fails starts again at UNINITIALISED; a
// unit over the buffer size, under two bytes or with RE or WE left set sends a running slot
// back to LINKINIT. The thread looks every 100 ms, every 5 s while the slot is empty, and at
// once after CA_RESET and open. LPDUs the thread reads wait in the slot's ring; a reset or
// removal does not empty it, and read() serves running slots only.
//
// The simulation runs the thread's rounds that are due whenever ca0 is used, on the platform
// tick count (tests inject it), so no thread of its own runs.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "tests/platform/devices/support/SimDvb.h"

namespace simdvb {

enum class CaState { None, Uninitialised, WaitReady, Validate, WaitFr, LinkInit, Running, Invalid };

struct CaSlot {
  CaState state = CaState::None;
  uint32_t timeout = 0;   // WAITREADY, WAITFR: the tick past which the module has not answered
  uint32_t lastRound = 0;  // the CA thread's last round
  bool wakeup = true;      // the next look runs a round without waiting for the thread's delay
  bool booted = false;     // the rounds since the adapter came up have run
  uint16_t linkBufSize = 0;
  std::deque<std::vector<uint8_t>> ring;  // LPDUs read from the module, oldest first
  size_t ringBytes = 0;
  std::set<CaFault> faults;
  int resets = 0;                 // CA_RESET requests
  std::vector<std::string> log;   // the core's kernel messages
};

}  // namespace simdvb
