/*
 * Keeps the entries in a list searched by class id under one mutex. Register leaves at most one
 * entry per id, so the id look-ups can use whichever match they meet.
 */
#include "platform/media/ComponentRegistry.h"

namespace platform::media {

ComponentRegistry& ComponentRegistry::Default() {
  // The first call builds the registry, and other threads wait for it. RegisterBuiltins must not
  // call Default itself, as re-entering this initialization is undefined.
  static ComponentRegistry* registry = [] {
    auto* r = new ComponentRegistry;  // lives to the end of the process, used by static graphs
    RegisterBuiltins(*r);
    return r;
  }();
  return *registry;
}

void ComponentRegistry::Register(Entry entry) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (Entry& e : m_entries) {
    if (e.classId == entry.classId) {
      e = std::move(entry);
      return;
    }
  }
  m_entries.push_back(std::move(entry));
}

Result ComponentRegistry::Create(const Guid& classId, std::unique_ptr<Component>* out) const {
  if (!out) return Result::NullPointer;
  out->reset();
  // The factory is copied out and run after the lock is released: the mutex is not recursive, so a
  // component whose constructor asks this registry would otherwise block itself.
  Factory factory;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Entry& e : m_entries)
      if (e.classId == classId) factory = e.factory;
  }
  if (!factory) return Result::NotAvailable;
  *out = factory();
  // A factory that returns null counts as not available too.
  return *out ? Result::Ok : Result::NotAvailable;
}

bool ComponentRegistry::IsAvailable(const Guid& classId) const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const Entry& e : m_entries)
    if (e.classId == classId) return static_cast<bool>(e.factory);
  return false;
}

bool ComponentRegistry::IsAvailableByName(std::string_view name) const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const Entry& e : m_entries)
    if (e.name == name && e.factory) return true;
  return false;
}

std::string ComponentRegistry::NameOf(const Guid& classId) const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const Entry& e : m_entries)
    if (e.classId == classId) return e.name;
  return {};
}

std::vector<ComponentRegistry::Entry> ComponentRegistry::Entries() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_entries;
}

}  // namespace platform::media
