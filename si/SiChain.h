// The owned chains of the SI library (tables, descriptors, transport streams, services, events,
// streams): each entry owns the next one, and a table keeps a plain pointer to the last one
// while it appends.
#pragma once

#include <memory>

namespace si {

// Appends a new entry and returns it.
template <class T>
T* AppendEntry(std::unique_ptr<T>& first, T*& last) {
  auto entry = std::make_unique<T>();
  T* raw = entry.get();
  if (last)
    last->m_pNext = std::move(entry);
  else
    first = std::move(entry);
  last = raw;
  return raw;
}

// Frees the entries after `entry` one by one, so a long chain does not recurse once per entry.
// `link` names the member that owns the next entry.
template <class T>
void UnlinkChain(T& entry, std::unique_ptr<T> T::*link = &T::m_pNext) {
  std::unique_ptr<T> next = std::move(entry.*link);
  while (next) next = std::move((*next).*link);
}

}  // namespace si
