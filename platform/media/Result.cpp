/*
 * Maps each Result to its enumerator's name; the texts are string literals, so a caller may keep
 * the pointer and must not free it.
 */
#include "platform/media/Result.h"

namespace platform::media {

const char* ResultText(Result r) {
  switch (r) {
    case Result::Ok: return "Ok";
    case Result::Fail: return "Fail";
    case Result::InvalidArg: return "InvalidArg";
    case Result::NullPointer: return "NullPointer";
    case Result::NotFound: return "NotFound";
    case Result::AlreadyExists: return "AlreadyExists";
    case Result::WrongState: return "WrongState";
    case Result::NotConnected: return "NotConnected";
    case Result::AlreadyConnected: return "AlreadyConnected";
    case Result::TypeRejected: return "TypeRejected";
    case Result::NoInterface: return "NoInterface";
    case Result::NotAvailable: return "NotAvailable";
    case Result::IoError: return "IoError";
    case Result::DiskFull: return "DiskFull";
    case Result::NetworkError: return "NetworkError";
    case Result::BufferTooSmall: return "BufferTooSmall";
    case Result::DeviceRemoved: return "DeviceRemoved";
  }
  // A value without a case, such as 99 cast to Result, ends here, as does a new enumerator until
  // it gets a case above.
  return "Unknown";
}

}  // namespace platform::media
