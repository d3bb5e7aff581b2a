/*
 * Keeps a locked set of PIDs and passes the whole set to m_upstream at construction and after each
 * edit, while the input pin's connection decides which IPidMap m_upstream is attached to. Received
 * sections are only counted, in an atomic outside the lock, so streaming does not wait for a
 * caller editing the list.
 */
#include "platform/media/TransportInfoFilter.h"

#include "platform/media/ClassIds.h"
#include "platform/ts/Packet.h"

namespace platform::media {

TransportInfoFilter::TransportInfoFilter()
    : Component(clsid::TransportInformation, names::TransportInformation), m_pids{0x00, 0x01,
                                                                                  0x10, 0x11,
                                                                                  0x12, 0x14} {
  m_input = AddPin(std::make_unique<Pin>(*this, "Input", PinDirection::Input,
                                         std::vector{MediaType::AnyOf(MediaMajor::Sections)}));
  m_upstream.Want(m_pids);
}

Result TransportInfoFilter::AddPids(std::span<const uint32_t> pids) {
  // The whole list is checked before the narrowing to 16 bits, so one invalid PID rejects the call
  // with the set unchanged.
  if (!ts::AllValidPids(pids)) return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_lock);
  for (uint32_t pid : pids) m_pids.insert(static_cast<uint16_t>(pid));
  m_upstream.Want(m_pids);
  return Result::Ok;
}

Result TransportInfoFilter::RemovePids(std::span<const uint32_t> pids) {
  if (!ts::AllValidPids(pids)) return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_lock);
  for (uint32_t pid : pids) m_pids.erase(static_cast<uint16_t>(pid));
  // Called under the lock so that concurrent edits reach m_upstream in the order they were made to
  // the set.
  m_upstream.Want(m_pids);
  return Result::Ok;
}

Result TransportInfoFilter::CountPids(uint32_t* count) const {
  if (!count) return Result::NullPointer;
  std::lock_guard<std::mutex> guard(m_lock);
  *count = static_cast<uint32_t>(m_pids.size());
  return Result::Ok;
}

Result TransportInfoFilter::ListPids(std::vector<uint32_t>* pids) const {
  if (!pids) return Result::NullPointer;
  std::lock_guard<std::mutex> guard(m_lock);
  // Replaces whatever the vector held, with the PIDs in ascending order.
  pids->assign(m_pids.begin(), m_pids.end());
  return Result::Ok;
}

void TransportInfoFilter::Receive(Pin&, const Sample& sample) {
  if (sample.data && sample.size > 0) m_sections.fetch_add(1, std::memory_order_relaxed);
}

void TransportInfoFilter::Connected(Pin& pin) {
  if (&pin == m_input) m_upstream.Attach(pin.ConnectedTo()->Query<IPidMap>());
}

void TransportInfoFilter::Disconnected(Pin& pin) {
  if (&pin == m_input) m_upstream.Attach(nullptr);
}

}  // namespace platform::media
