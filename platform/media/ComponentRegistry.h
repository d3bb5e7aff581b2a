// Class id -> factory, with the friendly name. The default registry knows every class id the
// engine names; those whose component is not built on this system (no factory) answer "not
// available", as do ids it does not know. The start-up checks ask it; graphs create from it.
//
// Thread-safe: look-ups and registrations may come from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/Component.h"
#include "platform/media/Guid.h"
#include "platform/media/Result.h"

namespace platform::media {

class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;
  struct Entry {
    Guid classId;
    std::string name;
    Factory factory;           // empty: known, but not available here
    bool intelligent = false;  // may be inserted by intelligent connection and rendering
  };

  ComponentRegistry() = default;
  // The process-wide registry with every built-in component and every known id.
  static ComponentRegistry& Default();

  // Adds the entry, or replaces the entry of the same class id (a later layer registers the
  // factory of a component that was only known so far).
  void Register(Entry entry);

  // NotAvailable for unknown ids and for known ids without factory.
  Result Create(const Guid& classId, std::unique_ptr<Component>* out) const;
  bool IsAvailable(const Guid& classId) const;
  bool IsAvailableByName(std::string_view name) const;
  // The friendly name, empty for unknown ids.
  std::string NameOf(const Guid& classId) const;
  std::vector<Entry> Entries() const;

 private:
  mutable std::mutex m_lock;
  std::vector<Entry> m_entries;
};

// Fills a registry with the built-in components and the known ids (what Default holds).
void RegisterBuiltins(ComponentRegistry& registry);

}  // namespace platform::media
