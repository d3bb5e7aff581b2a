// The card's infrared receiver and Common Interface host front, and the CI diagnostics.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "driver/BdaApiRecord_p.h"
#include "foundation/Trace.h"

using bdaapi_detail::IsUsbFamily;
using bdaapi_detail::Lookup;

namespace {

// Starts, stops and forwards to the two optional services a handle's record can own. The setters
// register factories, an open call stores the object a factory makes in the record, later calls
// look the handle up again to reach it, and a close call destroys it. Nonzero results of the host
// front are turned into BDAAPI codes on the way out.
std::atomic<CardIrFactory> g_irFactory{nullptr};
std::atomic<CIHostFrontFactory> g_ciFactory{nullptr};

bool HasCI(DEVICE_FAMILY family) { return family == 1 || family == 3; }

// The checks every CI call after the open makes: 3, then 15, then 2.
int CheckCI(BDAAPI_RECORD* r) {
  if (!r) return BDAAPI_BAD_HANDLE;
  if (!r->ci) return BDAAPI_CI_NOT_OPEN;
  // A family 2 handle already fails the test above with 15, since the open refuses it and ci stays
  // null; bdaapiCloseCI tests the family first and answers 2.
  if (!HasCI(r->family)) return BDAAPI_WRONG_FAMILY;
  return BDAAPI_OK;
}

void DrvApiWrite(const char* pattern, const char* format, va_list args) {
  char text[256];
  vsnprintf(text, sizeof text, format, args);
  char line[256];
  // The message is expanded before it meets the pattern, so a percent sign in it is not read as a
  // format. The pattern must hold a single %s.
  snprintf(line, sizeof line, pattern, text);
  WriteDebugOutput(line);
}

}  // namespace

void SetCardIrFactory(CardIrFactory factory) { g_irFactory = factory; }
void SetCIHostFrontFactory(CIHostFrontFactory factory) { g_ciFactory = factory; }
CardIrFactory bdaapi_detail::IrFactory() { return g_irFactory; }
CIHostFrontFactory bdaapi_detail::CiFactory() { return g_ciFactory; }

int bdaapiOpenIR(BDAAPI_HANDLE handle, BDAAPI_IR_CALLBACK callback, void* userData) {
  BDAAPI_RECORD* r = Lookup(handle);
  if (!r) return BDAAPI_BAD_HANDLE;
  if (r->ir) return BDAAPI_IR_ALREADY_OPEN;
  if (r->family != 1 && !IsUsbFamily(r->family)) return BDAAPI_WRONG_FAMILY;
  // Read once, so the null test and the call use the same pointer even if the factory is replaced
  // meanwhile.
  CardIrFactory factory = g_irFactory;
  if (!factory) {
    TraceError("bdaapiOpenIR: no card infrared receiver in this program");
    return BDAAPI_FAILED;
  }
  auto ir = r->family == 1 ? factory(r->Mrl2(), nullptr, callback, userData)
                           : factory(nullptr, r->Usb2(), callback, userData);
  // A receiver that is not OK is destroyed on return and the record stays empty, so the open can
  // be tried again.
  if (!ir || !ir->IsOk()) return BDAAPI_FAILED;
  r->ir = std::move(ir);
  return BDAAPI_OK;
}

int bdaapiCloseIR(BDAAPI_HANDLE handle) {
  BDAAPI_RECORD* r = Lookup(handle);
  if (!r) return BDAAPI_BAD_HANDLE;
  if (r->family != 1 && !IsUsbFamily(r->family)) return BDAAPI_WRONG_FAMILY;
  if (!r->ir) return BDAAPI_IR_NOT_OPEN;
  // Destruction is the receiver's only stop: it ends the thread, so userData must stay valid until
  // this returns.
  r->ir.reset();
  return BDAAPI_OK;
}

int bdaapiOpenCIEx(BDAAPI_HANDLE handle, const CIHostCallbacks* callbacks) {
  BDAAPI_RECORD* r = Lookup(handle);
  if (!r) return BDAAPI_BAD_HANDLE;
  if (!HasCI(r->family)) return BDAAPI_WRONG_FAMILY;
  if (r->ci) return BDAAPI_CI_ALREADY_OPEN;
  CIHostFrontFactory factory = g_ciFactory;
  if (!factory || !r->device) {
    DrvApiError("bdaapiOpenCI: no Common Interface host front in this program");
    return BDAAPI_FAILED;
  }
  CIHostCallbacks copy{};
  if (callbacks) copy = *callbacks;
  // The flag must match the device class: CDVBComnIF casts to CIOCTLUsb2 when it is TRUE and to
  // CIOCTLMrl2 otherwise.
  auto ci = factory(r->device.get(), copy, r->family == 3 ? TRUE : FALSE);
  if (!ci) return BDAAPI_FAILED;
  // The front enters the record only after a successful Open; until then the other CI calls answer
  // 15. A failure code such as 6 becomes 14.
  if (ci->Open() != 0) {
    ci->Close();
    return BDAAPI_FAILED;
  }
  r->ci = std::move(ci);
  return BDAAPI_OK;
}

int bdaapiOpenCI(BDAAPI_HANDLE handle, const CIHostCallbacks* callbacks) {
  CIHostCallbacks copy{};
  if (callbacks) copy = *callbacks;
  // Cleared in the copy, so the caller's structure is untouched; raw messages need bdaapiOpenCIEx.
  copy.RawMessageHandler = nullptr;
  return bdaapiOpenCIEx(handle, &copy);
}

int bdaapiCloseCI(BDAAPI_HANDLE handle) {
  BDAAPI_RECORD* r = Lookup(handle);
  if (!r) return BDAAPI_BAD_HANDLE;
  if (!HasCI(r->family)) return BDAAPI_WRONG_FAMILY;
  if (!r->ci) return BDAAPI_CI_NOT_OPEN;
  // Not to be called from a host callback, which runs on the very worker that Close has to end.
  r->ci->Close();
  r->ci.reset();
  return BDAAPI_OK;
}

int bdaapiStartStopDescrambling(BDAAPI_HANDLE handle, uint16_t programNumber) {
  BDAAPI_RECORD* r = Lookup(handle);
  int check = CheckCI(r);
  if (check != BDAAPI_OK) return check;
  if (!r->device) return BDAAPI_WRONG_FAMILY;
  // Program number 0 stops descrambling. The host front's 2, 5 and 7 all come out as 12.
  return r->ci->StartStopDescrambling(programNumber, r->device.get()) ? BDAAPI_DESCRAMBLE_FAILED
                                                                      : BDAAPI_OK;
}

int bdaapiCIEnterModuleMenu(BDAAPI_HANDLE handle, int slot) {
  BDAAPI_RECORD* r = Lookup(handle);
  int check = CheckCI(r);
  if (check != BDAAPI_OK) return check;
  // CDVBComnIF pauses 200 ms between closing the old dialogue and entering the menu, so this call
  // blocks that long.
  return r->ci->EnterMenu(slot) ? BDAAPI_CI_REFUSED : BDAAPI_OK;
}

int bdaapiCIGetSlotStatus(BDAAPI_HANDLE handle, int slot) {
  BDAAPI_RECORD* r = Lookup(handle);
  int check = CheckCI(r);
  if (check != BDAAPI_OK) return check;
  return r->ci->GetSlotStatus(slot) ? BDAAPI_CI_REFUSED : BDAAPI_OK;
}

int bdaapiCIAnswer(BDAAPI_HANDLE handle, int slot, const char* text, int length) {
  BDAAPI_RECORD* r = Lookup(handle);
  int check = CheckCI(r);
  if (check != BDAAPI_OK) return check;
  // An empty answer may come with null text. CDVBComnIF refuses more than 255 bytes, which returns
  // as BDAAPI_CI_REFUSED.
  if (length < 0 || (length > 0 && !text)) return BDAAPI_FAILED;
  return r->ci->Answer(slot, text, length) ? BDAAPI_CI_REFUSED : BDAAPI_OK;
}

int bdaapiCIMenuAnswer(BDAAPI_HANDLE handle, int slot, int choice) {
  BDAAPI_RECORD* r = Lookup(handle);
  int check = CheckCI(r);
  if (check != BDAAPI_OK) return check;
  return r->ci->MenuAnswer(slot, choice) ? BDAAPI_CI_REFUSED : BDAAPI_OK;
}

// Cuts the text in place at its first 0x8A, and the new length counts the zero put there: 'A',
// 'B', 0x8A, 'C' with length 4 gives 3. Without that code the length stays and no terminator is
// added.
void CiConvertCharBuf(char* text, int length, int* newLength) {
  *newLength = length;
  for (int i = 0; i < length; ++i) {
    // Where char is signed, 0x8A reads as -118 and would not match without the cast.
    if (static_cast<unsigned char>(text[i]) == 0x8A) {
      text[i] = 0;
      *newLength = i + 1;
      return;
    }
  }
}

int bdaapiCIConvertCharBuf(BDAAPI_HANDLE handle, char* text, int length, int* newLength) {
  // Zeroed before the checks, so a failing call leaves no stale length.
  if (newLength) *newLength = 0;
  int check = CheckCI(Lookup(handle));
  if (check != BDAAPI_OK) return check;
  if (!newLength || length < 0 || (length > 0 && !text)) return BDAAPI_FAILED;
  CiConvertCharBuf(text, length, newLength);
  return BDAAPI_OK;
}

void DrvApiError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  DrvApiWrite("<DRV-API> Error: %s\n", format, args);
  va_end(args);
}

void DrvApiInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  DrvApiWrite("<DRV-API> Info: %s\n", format, args);
  va_end(args);
}
