// Shared definitions of the EN 50221 stack: task numbers, inter-task messages, message codes,
// the records of the DRV layer and the limits every layer checks against.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/Types.h"

// Task numbers; a route byte holds the sender in its high and the receiver in its low nibble.
enum CiTask : BYTE {
  CI_TASK_PHYSICAL = 1,
  CI_TASK_LINK = 2,
  CI_TASK_TRANSPORT = 3,
  CI_TASK_SESSION = 4,
  CI_TASK_RESMNG = 5,
  CI_TASK_HOST = 6,
};
constexpr BYTE CI_ROUTE_TIMER = 0x60;  // high nibble of a route byte sent by the timer service

constexpr BYTE CiRoute(BYTE from, BYTE to) { return static_cast<BYTE>((from << 4) | to); }

// A data block travelling with a message; it belongs to whoever holds the message.
using CiBlock = std::vector<BYTE>;

// Inter-task message. The fields are named; which ones a message uses is given with its code.
struct ITC_Msg {
  BYTE code = 0;         // message code of the receiving task
  WORD length = 0;       // number of meaningful bytes, as the message defines it
  WORD slotId = 0;       // slot identifier (physical, link, transport)
  BYTE tcid = 0;         // transport connection identifier
  WORD ssnb = 0;         // session number
  BYTE status = 0;       // status byte (connect, session open, session close)
  BYTE slotNumber = 0;   // 1-based slot number (session closed)
  WORD bufferSize = 0;   // negotiated buffer size (connect)
  DWORD resource = 0;    // resource identifier (open session request)
  WORD timerId = 0;      // timer messages only
  CiBlock data;          // LPDU, TPDU, SPDU or APDU carried by the message
};

// Message codes, by receiving task.
enum : BYTE {
  // physical -> link, and link -> physical (0x13, 0x16)
  LN_CONNECT = 0x11,
  LN_DISCONNECT = 0x12,
  LN_LPDU = 0x13,
  LN_WRITE_ERROR = 0x14,  // the LPDU handed down last could not be written
  LN_ACK = 0x15,
  LN_RESET = 0x16,        // the module takes no data: drop it as a lost one and bring it up anew
  // link -> transport, and transport -> link (0x23)
  TP_CONNECT = 0x21,
  TP_DISCONNECT = 0x22,
  TP_TPDU = 0x23,
  // transport <-> session
  SS_TC_CREATED = 0x31,
  SS_DELETE_TC = 0x32,
  SS_TC_DELETED = 0x33,
  SS_SPDU = 0x34,
  // session <-> resource manager
  RM_TC_CREATED = 0x41,
  RM_OPEN_SS_REQ = 0x42,
  RM_OPEN_SS_RSP = 0x43,
  RM_SS_OPENED = 0x44,
  RM_APDU = 0x45,
  RM_CLOSE_SS = 0x46,
  RM_SS_CLOSED = 0x47,
  RM_DELETE_TC = 0x48,
  RM_TC_DELETED = 0x49,
  RM_MOD_INSERTED = 0x4A,
  RM_MOD_REMOVED = 0x4B,
};

// DRV_Ioctl commands.
enum DrvCommand : int {
  DRV_READ_ATTR = 2,
  DRV_WRITE_ATTR = 3,
  DRV_READ_REG = 4,
  DRV_WRITE_REG = 5,
  DRV_CARD_DETECT = 6,
  DRV_CONTROL = 7,
};
// Sub-commands of DRV_CONTROL. TS_ROUTE: value non-zero routes the stream through the module.
// RESET: value 1 raises the module's reset line, 0 releases it and re-initialises the stack;
// the card manager keeps the time between them, so neither waits.
enum : BYTE { DRV_CONTROL_TS_ROUTE = 0, DRV_CONTROL_RESET = 2 };

// The record of a DRV_Ioctl call; each command uses the fields named beside them.
struct DrvIoctlRecord {
  WORD address = 0;      // READ_ATTR, WRITE_ATTR: start address; READ_REG, WRITE_REG: register 0..3
  WORD length = 0;       // READ_ATTR, WRITE_ATTR: number of bytes
  BYTE* data = nullptr;  // READ_ATTR: length bytes out; WRITE_ATTR: length bytes in;
                         // READ_REG: one byte out; WRITE_REG: one byte in
  WORD count = 0;        // READ_ATTR: bytes read (out)
  BYTE operation = 0;    // CARD_DETECT: request (1); CONTROL: sub-command
  BYTE value = 0;        // CARD_DETECT: present (out); CONTROL: argument
};

// Command interface registers and their bits.
enum : BYTE { CI_REG_DATA = 0, CI_REG_COMSTAT = 1, CI_REG_SIZE_LOW = 2, CI_REG_SIZE_HIGH = 3 };
enum : BYTE { CI_STA_DA = 0x80, CI_STA_FR = 0x40, CI_STA_WE = 0x02, CI_STA_RE = 0x01 };
enum : BYTE { CI_CMD_RS = 0x08, CI_CMD_SR = 0x04, CI_CMD_SW = 0x02, CI_CMD_HC = 0x01 };

// Limits.
constexpr WORD CI_MAX_BUFFER = 256;      // negotiated LPDU size at most
constexpr WORD CI_MIN_BUFFER = 16;       // smallest LPDU size the link accepts
constexpr size_t CI_MAX_UNIT = 0xFFF0;   // reassembled TPDUs and SPDUs stay below 64 KiB
constexpr int CI_SLOTS = 1;              // the hardware has one slot

// Host message codes (first byte of a message to CI_MessageHandler).
enum : BYTE {
  CI_HOST_SLOT_STATUS = 0x01,
  CI_HOST_MENU = 0x02,
  CI_HOST_LIST = 0x03,
  CI_HOST_ENQUIRY = 0x05,
  CI_HOST_INPUT_DONE = 0x06,
  CI_HOST_CLOSE_MMI = 0x09,
  CI_HOST_CA_PMT_RESULT = 0x0E,
  CI_HOST_TUNE = 0x20,
  CI_HOST_REPLACE = 0x21,
  CI_HOST_CLEAR_REPLACE = 0x22,
  CI_HOST_LSC_COMMAND = 0x30,
  CI_HOST_LSC_DESCRIPTOR = 0x31,
  CI_HOST_LSC_DATA = 0x32,
};

// Slot status values of the slot-status host message.
enum : BYTE {
  CI_SLOT_EMPTY = 0,
  CI_SLOT_MODULE_INSERTED = 1,
  CI_SLOT_MODULE_OK = 2,
  CI_SLOT_CA_OK = 3,
  CI_SLOT_DBG_MSG = 4,
};
