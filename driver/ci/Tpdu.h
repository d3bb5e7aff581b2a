// Coding and decoding of transport protocol data units (TPDUs).
#pragma once

#include <cstddef>

#include "driver/ci/CiDefs.h"

enum : BYTE {
  T_SB = 0x80,
  T_RCV = 0x81,
  T_CREATE_T_C = 0x82,
  T_C_T_C_REPLY = 0x83,
  T_DELETE_T_C = 0x84,
  T_D_T_C_REPLY = 0x85,
  T_REQUEST_T_C = 0x86,
  T_NEW_T_C = 0x87,
  T_T_C_ERROR = 0x88,
  T_DATA_LAST = 0xA0,
  T_DATA_MORE = 0xA1,
  T_POLL = 0xA2,  // pseudo-tag: the empty T_Data_Last that polls the module
};

// A decoded TPDU: what the transport state machine needs of it.
struct TpduView {
  BYTE tag = 0;
  bool dataAvailable = false;  // T_SB: the module has data (DA)
  const BYTE* data = nullptr;  // T_Data_Last / T_Data_More: the bytes after the tcid
  size_t length = 0;
};

class CTpdu {
 public:
  // Appends the TPDU to out; returns its length, 0 for T_SB (never sent by the host) and -1
  // for an unknown tag. `data` / `length` are the payload of T_Data_Last / T_Data_More; `extra`
  // is the byte of New_T_C and T_C_Error.
  static int TRPT_Code(BYTE tag, BYTE tcid, const BYTE* data, size_t length, BYTE extra,
                       CiBlock& out);
  // Decodes the TPDU at the start of `data`; returns its total length, or -1 when it is cut,
  // malformed, for another tcid, or has a tag the host does not accept from a module.
  static int TRPT_Decode(const BYTE* data, size_t length, BYTE expectedTcid, TpduView& out);
};
