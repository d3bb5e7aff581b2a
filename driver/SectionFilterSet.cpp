/*
 * Turns opening, reading and closing a section filter into device control requests and keeps, for
 * each filter index, the event that announces a section. Open stores the event under the index the
 * driver answers with; Read and Close refuse an index that has none, so Open must succeed first.
 */
#include "driver/SectionFilterSet.h"

#include <algorithm>
#include <cstring>

#include "driver/BdaApiTypes.h"
#include "platform/devices/ControlCodes.h"

using namespace platform::ctl;

int CSectionFilterSet::Open(platform::Device* device, uint32_t mode, uint16_t pid,
                            const uint8_t* filter, const uint8_t* mask, uint8_t count,
                            uint8_t* index) {
  if (!device) return BDAAPI_NOT_OPEN;
  if (!index || (count && (!filter || !mask))) return BDAAPI_FAILED;
  auto event = std::make_unique<platform::DeviceEvent>();
  uint8_t request[kSectionFilterRequestSize] = {};
  WriteLe32(request + kSectionFilterModeOffset, mode);
  WriteLe32(request + kSectionFilterPidOffset, pid);
  // Extra filter bytes are cut off; with fewer, the rest of both fields stays zero.
  size_t n = std::min<size_t>(count, kSectionFilterLength);
  if (n) {
    std::memcpy(request + kSectionFilterBytesOffset, filter, n);
    std::memcpy(request + kSectionFilterMaskOffset, mask, n);
  }
  WriteLe32(request + kSectionFilterEventOffset, event->Id());
  uint8_t assigned = 0;
  uint32_t returned = 0;
  if (!device->Control(m_codes.open, request, sizeof request, &assigned, 1, &returned) ||
      returned < 1)
    return BDAAPI_REQUEST_FAILED;
  // Stored only once the driver has accepted the filter; on the failure path above, the event is
  // freed on return.
  m_events[assigned] = std::move(event);
  *index = assigned;
  return BDAAPI_OK;
}

int CSectionFilterSet::Read(platform::Device* device, uint8_t index, uint8_t* buffer,
                            uint16_t* length, uint32_t timeoutMs) {
  if (!device) return BDAAPI_NOT_OPEN;
  if (!m_events[index]) return BDAAPI_FAILED;
  if (!buffer || !length) return BDAAPI_FAILED;
  // A timeout of 0 skips the wait and issues the read directly.
  if (timeoutMs && m_events[index]->Wait(timeoutMs) != platform::WaitResult::Signaled)
    return BDAAPI_TIMEOUT;
  uint32_t returned = 0;
  // The caller's buffer size is not passed in, so the buffer must hold kMaxSectionSize bytes.
  if (!device->Control(m_codes.read, &index, 1, buffer, kMaxSectionSize, &returned))
    return BDAAPI_REQUEST_FAILED;
  *length = static_cast<uint16_t>(returned);
  return returned ? BDAAPI_OK : BDAAPI_FAILED;
}

int CSectionFilterSet::Close(platform::Device* device, uint8_t index) {
  if (!device) return BDAAPI_NOT_OPEN;
  if (!m_events[index]) return BDAAPI_FAILED;
  uint32_t returned = 0;
  if (!device->Control(m_codes.close, &index, 1, nullptr, 0, &returned))
    return BDAAPI_REQUEST_FAILED;
  // Dropped only after the driver has closed the filter; after a failed request the index stays
  // valid and Close can be repeated.
  m_events[index].reset();
  return BDAAPI_OK;
}
