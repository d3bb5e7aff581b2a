// The two optional services of an open card, which the card driver API starts and stops: the
// card infrared receiver and the Common Interface host front. Their implementations live in
// their own components and register a factory here at program start; without one, opening the
// service fails (result 14) and nothing else changes.
#pragma once

#include <memory>

#include "driver/BdaApiTypes.h"
#include "driver/CIHostCallbacks.h"

class CIOCTLBase;
class CIOCTLMrl2;
class CIOCTLUsb2;

// A running card infrared receiver. Destroying it withdraws the driver's event and stops its
// thread before anything is freed.
class ICardIrReceiver {
 public:
  virtual ~ICardIrReceiver() = default;
  // FALSE when construction did not fully succeed (no callback, event, thread or driver).
  virtual BOOL IsOk() const = 0;
};

// Exactly one of pci and usb is set. The device objects are borrowed from the API's handle
// and outlive the receiver.
using CardIrFactory = std::unique_ptr<ICardIrReceiver> (*)(CIOCTLMrl2* pci, CIOCTLUsb2* usb,
                                                           BDAAPI_IR_CALLBACK callback,
                                                           void* userData);

// The Common Interface host front of one card. Slots are counted from 0.
class ICIHostFront {
 public:
  virtual ~ICIHostFront() = default;
  virtual int Open() = 0;   // 0 ready, else failure
  // Stops the worker; nothing runs after it returns. May be called again, and after a failed
  // Open; the destructor does it too.
  virtual int Close() = 0;
  virtual int StartStopDescrambling(uint16_t programNumber, CIOCTLBase* device) = 0;
  virtual int EnterMenu(int slot) = 0;
  virtual int GetSlotStatus(int slot) = 0;
  virtual int Answer(int slot, const char* text, int length) = 0;
  virtual int MenuAnswer(int slot, int choice) = 0;
};

// `device` is the handle's device object (borrowed), usb set for the USB box; the callbacks
// are copied.
using CIHostFrontFactory = std::unique_ptr<ICIHostFront> (*)(CIOCTLBase* device,
                                                             const CIHostCallbacks& callbacks,
                                                             BOOL usb);

void SetCardIrFactory(CardIrFactory factory);
void SetCIHostFrontFactory(CIHostFrontFactory factory);
