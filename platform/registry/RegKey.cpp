/*
 * Implements key handles over two sources: system keys, whose values are built on request, and
 * stored keys, served by the Store singleton. The handle's m_system chooses between them: an index
 * from 0 up means a system key, -1 a stored one. Operations check the handle and their arguments
 * first, then turn away writes to system keys, and only then pass the stored id to the Store.
 * Opening fills a handle through RegKeyAccess::Set, and Close empties it and cancels its watch.
 */
#include <algorithm>
#include <cstring>

#include "platform/registry/KeyPath_p.h"
#include "platform/registry/Registry.h"
#include "platform/registry/Store_p.h"
#include "platform/registry/SystemKeys_p.h"

namespace platform {

using registry::Store;
using registry::StoredValue;

// Fills handles; a friend of RegKey.
struct RegKeyAccess {
  static void Set(RegKey& key, RegRoot root, int64_t id, int system,
                  std::vector<std::string> names) {
    // Close cancels an armed watch and clears m_names. The new names arrive in a vector of their
    // own, so opening into the same handle, as in k.OpenSubKey(p, k), still works.
    key.Close();
    key.m_root = static_cast<int>(root);
    key.m_id = id;
    key.m_system = system;
    key.m_names = std::move(names);
  }
  static bool IsSystem(const RegKey& key) { return key.m_system >= 0; }
  static bool IsRoot(const RegKey& key) { return key.m_names.empty(); }
  static int64_t Id(const RegKey& key) { return key.m_id; }
};

namespace {

bool ValidRoot(RegRoot root) {
  return root == RegRoot::CurrentUser || root == RegRoot::LocalMachine ||
         root == RegRoot::ClassesRoot;
}

// Opens or creates `names` below the stored key `start`, whose own path is `base`. System keys
// are matched on the whole path and come first.
RegResult OpenOrCreate(RegRoot root, int64_t start, const std::vector<std::string>& base,
                       const std::vector<std::string>& names, bool create, RegKey& key,
                       bool* created) {
  // Cleared up front so that the early returns below report false too.
  if (created) *created = false;
  std::vector<std::string> whole = base;
  whole.insert(whole.end(), names.begin(), names.end());
  if (int system = registry::FindSystemKey(root, whole); system >= 0) {
    RegKeyAccess::Set(key, root, 0, system, std::move(whole));
    return REG_OK;
  }
  // A path that IsSystemPath claims but no system key matches stops here, so it never reaches the
  // store.
  if (registry::IsSystemPath(root, whole)) return create ? REG_ACCESS_DENIED : REG_NOT_FOUND;
  Store& store = Store::Instance();
  int64_t id = 0;
  RegResult r =
      create ? store.CreateKey(start, names, id, created) : store.FindKey(start, names, id);
  // The caller's handle is replaced only on success; after a failed open it keeps its old key and
  // watch.
  if (r == REG_OK) RegKeyAccess::Set(key, root, id, -1, std::move(whole));
  return r;
}

// The result points into `values`, so the caller must keep that vector alive while using it.
const StoredValue* FindSystemValue(const std::vector<StoredValue>& values,
                                   std::string_view name) {
  std::string fold = FoldRegName(name);
  for (const StoredValue& v : values)
    if (FoldRegName(v.name) == fold) return &v;
  return nullptr;
}

// Hands a value to a caller's buffer with the "more data" rule.
RegResult CopyOut(const StoredValue& v, DWORD* type, void* data, DWORD* size) {
  if (type) *type = v.type;
  DWORD needed = static_cast<DWORD>(v.data.size());
  // A buffer without a size has no known limit and is refused. With neither, the call just asks
  // whether the value exists and what type it has.
  if (!size) return data ? REG_INVALID : REG_OK;
  // For a 4-byte value and *size 2, this returns REG_MORE_DATA with *size 4 and copies nothing, so
  // the caller can grow its buffer and retry. With null data the same call returns REG_OK and
  // *size 4.
  if (data && *size < needed) {
    *size = needed;
    return REG_MORE_DATA;
  }
  // An empty vector may return a null data(), which memcpy must not be given even for zero bytes.
  if (data && needed) std::memcpy(data, v.data.data(), needed);
  *size = needed;
  return REG_OK;
}

}  // namespace

RegKey::~RegKey() { Close(); }

// The member defaults describe a closed handle, so the Close inside the assignment finds no watch
// to cancel.
RegKey::RegKey(RegKey&& other) noexcept { *this = std::move(other); }

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  // Without this test, moving a handle onto itself would close it and lose the key.
  if (this == &other) return *this;
  Close();
  m_root = other.m_root;
  m_id = other.m_id;
  m_system = other.m_system;
  m_watch = other.m_watch;
  m_names = std::move(other.m_names);
  other.m_root = -1;
  other.m_id = 0;
  other.m_system = -1;
  // The watch now belongs to this handle; left in `other`, its destructor would cancel it.
  other.m_watch = 0;
  other.m_names.clear();
  return *this;
}

void RegKey::Close() {
  if (m_watch) Store::Instance().CancelWatch(m_watch);
  m_root = -1;
  m_id = 0;
  m_system = -1;
  m_watch = 0;
  m_names.clear();
}

RegResult RegKey::Open(RegRoot root, std::string_view path, RegKey& key) {
  std::vector<std::string> names;
  if (!ValidRoot(root) || registry::SplitKeyPath(path, names) != REG_OK) return REG_INVALID;
  // The search starts at the root's own id, so the base is empty. A path of "" or "\" therefore
  // leaves the handle without names, which is how DeleteKeyTree recognises a root.
  return OpenOrCreate(root, Store::RootId(root), {}, names, false, key, nullptr);
}

RegResult RegKey::Create(RegRoot root, std::string_view path, RegKey& key, bool* created) {
  std::vector<std::string> names;
  if (!ValidRoot(root) || registry::SplitKeyPath(path, names) != REG_OK) return REG_INVALID;
  return OpenOrCreate(root, Store::RootId(root), {}, names, true, key, created);
}

RegResult RegKey::OpenSubKey(std::string_view path, RegKey& key) const {
  std::vector<std::string> names;
  if (!IsOpen() || registry::SplitKeyPath(path, names) != REG_OK) return REG_INVALID;
  RegRoot root = static_cast<RegRoot>(m_root);
  if (m_system >= 0) {
    // A system key has no stored id to search from, so only another system key can be opened below
    // it.
    std::vector<std::string> whole = m_names;
    whole.insert(whole.end(), names.begin(), names.end());
    int system = registry::FindSystemKey(root, whole);
    if (system < 0) return REG_NOT_FOUND;
    RegKeyAccess::Set(key, root, 0, system, std::move(whole));
    return REG_OK;
  }
  return OpenOrCreate(root, m_id, m_names, names, false, key, nullptr);
}

RegResult RegKey::QueryValue(std::string_view name, DWORD* type, void* data,
                             DWORD* size) const {
  if (!IsOpen() || registry::CheckValueName(name) != REG_OK) return REG_INVALID;
  if (m_system >= 0) {
    std::vector<StoredValue> values = registry::SystemKeyValues(m_system, m_names);
    const StoredValue* v = FindSystemValue(values, name);
    return v ? CopyOut(*v, type, data, size) : REG_NOT_FOUND;
  }
  StoredValue v;
  RegResult r = Store::Instance().ReadValue(m_id, name, v);
  return r == REG_OK ? CopyOut(v, type, data, size) : r;
}

RegResult RegKey::SetValue(std::string_view name, DWORD type, const void* data, DWORD size) {
  // Null data passes only together with size 0.
  if (!IsOpen() || registry::CheckValueName(name) != REG_OK || size > kRegMaxData ||
      (!data && size))
    return REG_INVALID;
  if (m_system >= 0) return REG_ACCESS_DENIED;
  return Store::Instance().WriteValue(m_id, name, type, data, size, false);
}

RegResult RegKey::SetValueIfAbsent(std::string_view name, DWORD type, const void* data,
                                   DWORD size) {
  if (!IsOpen() || registry::CheckValueName(name) != REG_OK || size > kRegMaxData ||
      (!data && size))
    return REG_INVALID;
  if (m_system >= 0) return REG_ACCESS_DENIED;
  // The flag leaves the existence test to the store. Asking QueryValue first would open a gap in
  // which another process could write the name.
  return Store::Instance().WriteValue(m_id, name, type, data, size, true);
}

RegResult RegKey::DeleteValue(std::string_view name) {
  if (!IsOpen() || registry::CheckValueName(name) != REG_OK) return REG_INVALID;
  if (m_system >= 0) return REG_ACCESS_DENIED;
  return Store::Instance().RemoveValue(m_id, name);
}

RegResult RegKey::EnumKey(DWORD index, std::string& name) const {
  if (!IsOpen()) return REG_INVALID;
  // For a system key the enumeration ends at index 0.
  if (m_system >= 0) return REG_NO_MORE_ITEMS;
  return Store::Instance().SubKeyAt(m_id, index, name);
}

RegResult RegKey::EnumValue(DWORD index, std::string& name, DWORD* type,
                            std::vector<BYTE>* data) const {
  if (!IsOpen()) return REG_INVALID;
  StoredValue v;
  if (m_system >= 0) {
    std::vector<StoredValue> values = registry::SystemKeyValues(m_system, m_names);
    if (index >= values.size()) return REG_NO_MORE_ITEMS;
    // The list was built for this call alone, so its entry can be moved out instead of copied.
    v = std::move(values[index]);
  } else if (RegResult r = Store::Instance().ValueAt(m_id, index, v); r != REG_OK) {
    return r;
  }
  // The outputs are written only once an entry is found; past the end they keep their old
  // contents.
  name = std::move(v.name);
  if (type) *type = v.type;
  if (data) *data = std::move(v.data);
  return REG_OK;
}

RegResult RegKey::QueryInfo(RegKeyInfo& info) const {
  if (!IsOpen()) return REG_INVALID;
  if (m_system < 0) return Store::Instance().Info(m_id, info);
  // Clears counts left by an earlier call; the subkey fields stay 0 for a system key. Two values
  // of 4 and 10 data bytes give values 2 and maxValueData 10.
  info = RegKeyInfo();
  for (const StoredValue& v : registry::SystemKeyValues(m_system, m_names)) {
    ++info.values;
    info.maxValueName = std::max(info.maxValueName, static_cast<DWORD>(v.name.size()));
    info.maxValueData = std::max(info.maxValueData, static_cast<DWORD>(v.data.size()));
  }
  return REG_OK;
}

RegResult RegKey::NotifyChange(std::function<void()> onChange) {
  // An empty function is refused here, since calling it later would throw.
  if (!IsOpen() || !onChange) return REG_INVALID;
  Store& store = Store::Instance();
  if (m_watch) store.CancelWatch(m_watch);
  // Forgets the cancelled id at once, so that Close does not cancel it a second time.
  m_watch = 0;
  if (m_system >= 0) return REG_OK;  // the system's facts do not change under a running program
  return store.ArmWatch(m_id, std::move(onChange), m_watch);
}

RegResult RegKey::TakeLock(std::string_view name) {
  if (!IsOpen() || registry::CheckValueName(name) != REG_OK) return REG_INVALID;
  if (m_system >= 0) return REG_ACCESS_DENIED;
  return Store::Instance().TakeLock(m_id, name);
}

RegResult RegKey::ReleaseLock(std::string_view name, bool* wasHeld) {
  // Kept in a local so that *wasHeld is written on every path, as false when the call is refused
  // before reaching the store.
  bool held = false;
  RegResult r = REG_INVALID;
  if (IsOpen() && registry::CheckValueName(name) == REG_OK)
    r = m_system >= 0 ? REG_ACCESS_DENIED : Store::Instance().ReleaseLock(m_id, name, held);
  if (wasHeld) *wasHeld = held;
  return r;
}

RegResult DeleteKeyTree(RegRoot root, std::string_view path) {
  RegKey key;
  // Going through Open applies the same path checks and system key matching as any other access,
  // and yields the id to remove.
  RegResult r = RegKey::Open(root, path, key);
  if (r != REG_OK) return r;
  if (RegKeyAccess::IsSystem(key)) return REG_ACCESS_DENIED;
  if (RegKeyAccess::IsRoot(key)) return REG_INVALID;  // a root stays
  return Store::Instance().RemoveTree(RegKeyAccess::Id(key));
}

std::string RegistryStoreProblem() { return Store::Instance().Problem(); }

}  // namespace platform
