// Results of the media layer's operations. Errors are return values; nothing here throws.
#pragma once

#include <cstdint>

namespace platform::media {

enum class [[nodiscard]] Result : int32_t {
  Ok = 0,
  Fail,              // unspecified failure
  InvalidArg,        // a value out of its range (PID above 8191, bad index, ...)
  NullPointer,       // a required pointer or object was missing
  NotFound,          // no component, pin or file of that name
  AlreadyExists,     // a pin of that name exists already
  WrongState,        // the operation needs another graph or component state
  NotConnected,      // the pin has no connection
  AlreadyConnected,  // the pin is connected already
  TypeRejected,      // no media type both pins agree on
  NoInterface,       // the component does not offer the interface
  NotAvailable,      // the component is known but not built on this system, or unknown
  IoError,           // a file or socket call failed
  DiskFull,          // a write failed for lack of space
  NetworkError,      // a socket could not be set up
  BufferTooSmall,    // the caller's buffer is too small; the needed size is given back
  DeviceRemoved,     // the receiver behind the component went away
};

inline bool Succeeded(Result r) { return r == Result::Ok; }
inline bool Failed(Result r) { return r != Result::Ok; }

// A short fixed text for traces ("InvalidArg", ...).
const char* ResultText(Result r);

}  // namespace platform::media
