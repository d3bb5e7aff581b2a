// The application's callbacks of the Common Interface host front: fourteen (callback, context)
// pairs and a raw message handler. Every callback takes its context first; a null callback is
// skipped. Slots are counted from 0. They run on the CI worker thread: post to the GUI thread.
#pragma once

#include <cstdint>

#include "driver/ci/CiDefs.h"

// Passed with slot status 2 and 3; valid during the call.
struct CI_SLOT_CA_INFO {
  int32_t status;
  const char* moduleName;
  const uint16_t* caSystemIds;
  uint16_t count;
};

// The parsed connection descriptor of a low-speed communication request.
struct CI_LSC_DESCRIPTOR {
  uint8_t type;
  uint8_t bytes[2];
};

// The slot status values (CI_SLOT_EMPTY, CI_SLOT_MODULE_INSERTED, CI_SLOT_MODULE_OK,
// CI_SLOT_CA_OK, CI_SLOT_DBG_MSG) are the stack's; 255 means no status.

struct CIHostCallbacks {
  void (*OnSlotStatus)(void* ctx, int slot, int status, CI_SLOT_CA_INFO* info);
  void* OnSlotStatusCtx;
  void (*OnCAStatus)(void* ctx, int slot, int code, int value);
  void* OnCAStatusCtx;
  void (*OnDisplayString)(void* ctx, int slot, const char* text, int length);
  void* OnDisplayStringCtx;
  void (*OnDisplayMenu)(void* ctx, int slot, uint16_t id, const uint8_t* data, int length);
  void* OnDisplayMenuCtx;
  void (*OnDisplayList)(void* ctx, int slot, uint16_t id, const uint8_t* data, int length);
  void* OnDisplayListCtx;
  void (*OnSwitchOsdOff)(void* ctx, int slot);
  void* OnSwitchOsdOffCtx;
  void (*OnInputRequest)(void* ctx, int slot, int blind, int expectedLength, uint32_t keyMask);
  void* OnInputRequestCtx;
  void (*OnLscDescriptor)(void* ctx, int slot, const CI_LSC_DESCRIPTOR* descriptor);
  void* OnLscDescriptorCtx;
  void (*OnLscConnect)(void* ctx, int slot);
  void* OnLscConnectCtx;
  void (*OnLscDisconnect)(void* ctx, int slot);
  void* OnLscDisconnectCtx;
  void (*OnLscSetParams)(void* ctx, int slot, uint8_t a, uint8_t b);
  void* OnLscSetParamsCtx;
  void (*OnLscEnquireStatus)(void* ctx, int slot);
  void* OnLscEnquireStatusCtx;
  void (*OnLscGetNextBuffer)(void* ctx, int slot, uint8_t number);
  void* OnLscGetNextBufferCtx;
  void (*OnLscData)(void* ctx, int slot, uint8_t number, const uint8_t* data, int length);
  void* OnLscDataCtx;
  // Every stack message unchanged (slot counted from 1); no context.
  void (*RawMessageHandler)(int slot, int type, const uint8_t* data, int length);
};
