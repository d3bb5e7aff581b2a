// Types and result codes shared by the card driver API and the driver device classes.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

// The kind of hardware a handle stands for.
using DEVICE_FAMILY = int32_t;
enum : DEVICE_FAMILY {
  DEVICE_FAMILY_MIREL = 1,     // low-cost PCI card
  DEVICE_FAMILY_DORNEX = 2,    // hybrid analog/DVB-T PCI card
  DEVICE_FAMILY_USB2 = 3,      // the maker's USB 2.0 box
  DEVICE_FAMILY_OTHER_USB = 4, // another vendor's USB box
  DEVICE_FAMILY_DSS = 5,       // the maker's USB DSS box
  DEVICE_FAMILY_ORNITH = 6,    // high-end card
};

using FRONTEND_TYPE = int32_t;  // values: platform::FrontEndType

// Results of every API function and device operation.
enum : int {
  BDAAPI_OK = 0,
  BDAAPI_NOT_AVAILABLE = 1,
  BDAAPI_WRONG_FAMILY = 2,
  BDAAPI_BAD_HANDLE = 3,
  BDAAPI_NOT_OPEN = 4,
  BDAAPI_REQUEST_FAILED = 5,
  BDAAPI_IR_ALREADY_OPEN = 6,
  BDAAPI_IR_NOT_OPEN = 7,
  BDAAPI_CI_REFUSED = 9,
  BDAAPI_CI_ALREADY_OPEN = 10,
  BDAAPI_TIMEOUT = 11,
  BDAAPI_DESCRAMBLE_FAILED = 12,
  BDAAPI_WRONG_SIZE = 13,
  BDAAPI_FAILED = 14,
  BDAAPI_CI_NOT_OPEN = 15,
};

constexpr int BDAAPI_NAME_SIZE = 260;

// Filled by bdaapiGetDevNameAndFEType; every name NUL-terminated.
struct BDAAPI_DEVICE_NAMES {
  char tunerName[BDAAPI_NAME_SIZE];
  char tuner2Name[BDAAPI_NAME_SIZE];
  char captureName[BDAAPI_NAME_SIZE];
  char analogTunerName[BDAAPI_NAME_SIZE];
  char analogCaptureName[BDAAPI_NAME_SIZE];
  char capture2Name[BDAAPI_NAME_SIZE];
  char productName[BDAAPI_NAME_SIZE];
  FRONTEND_TYPE frontEndType;
};

// Called on the infrared receiver's thread with the key code; the pointer is valid during the
// call only. Hand the code on to the GUI thread.
using BDAAPI_IR_CALLBACK = void (*)(void* userData, const uint32_t* code);
