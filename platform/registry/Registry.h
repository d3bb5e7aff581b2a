// The registry: three roots of keys holding typed values, kept in one SQLite database
// ("registry.sqlite" in the platform root) that every process of the root shares.
//
// - Key paths use "\" between names; repeated "\" count as one and a leading or trailing "\"
//   is ignored. Key and value names compare without regard to ASCII letter case and keep the
//   case they were created with. The empty value name is the key's default value.
// - Every write is one transaction, so a process killed in the middle of one leaves the
//   database as it was before or after it.
// - A few keys are the operating system's (the user's shell folders, the processor
//   architecture, the media framework version): they are answered from Linux facts, read-only.
// - The machine-wide product key is seeded from the shipped resources the first time a
//   database lacks it.
//
// Every function may be called from any thread; each works on its own handle. Results are
// RegResult codes: 0 or an errno value, so that they can be traced with the system's text.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Types.h"

namespace platform {

enum class RegRoot { CurrentUser = 0, LocalMachine = 1, ClassesRoot = 2 };

// Value types, with the numeric codes the system stores.
enum RegType : DWORD {
  REG_TYPE_NONE = 0,
  REG_TYPE_SZ = 1,
  REG_TYPE_EXPAND_SZ = 2,
  REG_TYPE_BINARY = 3,
  REG_TYPE_DWORD = 4,
};

enum RegResult : int {
  REG_OK = 0,
  REG_NOT_FOUND = ENOENT,       // the key or value does not exist
  REG_MORE_DATA = ENOBUFS,      // the caller's buffer is too small; the size holds the need
  REG_NO_MORE_ITEMS = ENODATA,  // an enumeration index past the last entry
  REG_ACCESS_DENIED = EACCES,   // a write to a system key
  REG_INVALID = EINVAL,         // a bad handle, name, path or size
  REG_KEY_DELETED = ESTALE,     // the handle's key has been deleted meanwhile
  REG_BUSY = EBUSY,             // the lock is held by another live process
  REG_EXISTS = EEXIST,          // create-if-absent found the value
  REG_STORE_ERROR = EIO,        // the database cannot be used
};

// Limits that keep a damaged or hostile caller from bloating the shared database.
constexpr size_t kRegMaxKeyName = 255;       // bytes of one key name
constexpr size_t kRegMaxValueName = 16383;   // bytes of a value name
constexpr size_t kRegMaxData = 1024 * 1024;  // bytes of one value

struct RegKeyInfo {
  DWORD subKeys = 0;
  DWORD maxSubKeyName = 0;  // bytes of the longest subkey name
  DWORD values = 0;
  DWORD maxValueName = 0;   // bytes of the longest value name
  DWORD maxValueData = 0;   // bytes of the longest value data
};

// An open key. Closing it (or destroying it) cancels a change notification armed on it.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey();
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // Opens an existing key; REG_NOT_FOUND when it is missing.
  static RegResult Open(RegRoot root, std::string_view path, RegKey& key);
  // Opens the key, creating every missing level; `created` tells whether the key was new.
  static RegResult Create(RegRoot root, std::string_view path, RegKey& key,
                          bool* created = nullptr);
  // Opens an existing key below this one.
  RegResult OpenSubKey(std::string_view path, RegKey& key) const;

  bool IsOpen() const { return m_root >= 0; }
  void Close();

  // Reads a value. `data` may be null to ask for the size only. When the value does not fit
  // into *size bytes: REG_MORE_DATA, *size set to the needed size, *type set, data untouched.
  RegResult QueryValue(std::string_view name, DWORD* type, void* data, DWORD* size) const;
  RegResult SetValue(std::string_view name, DWORD type, const void* data, DWORD size);
  // Writes the value only when it does not exist yet (REG_EXISTS otherwise), as one atomic
  // step, so that two writers never take the same value name.
  RegResult SetValueIfAbsent(std::string_view name, DWORD type, const void* data, DWORD size);
  RegResult DeleteValue(std::string_view name);

  // Subkeys and values by index, in the order they were created; REG_NO_MORE_ITEMS past the
  // end.
  RegResult EnumKey(DWORD index, std::string& name) const;
  RegResult EnumValue(DWORD index, std::string& name, DWORD* type,
                      std::vector<BYTE>* data) const;
  RegResult QueryInfo(RegKeyInfo& info) const;

  // Arms a one-shot notification: `onChange` is called once, on the registry's watcher thread,
  // when any process sets or deletes a value of this key, adds or deletes a direct subkey, or
  // deletes the key. A new call replaces an armed notification. `onChange` must return quickly
  // and must not call into the registry (set an event or post a message).
  RegResult NotifyChange(std::function<void()> onChange);

  // The cooperative lock held in the DWORD value `name` of this key: 1 means held. Taking it is
  // one atomic test-and-set, and the store records the taking process, so a lock whose holder
  // has died counts as free. A value of 1 written by a plain SetValue has no known holder and
  // counts as held.
  // TakeLock: REG_OK when taken, REG_BUSY when held (also by this process).
  RegResult TakeLock(std::string_view name);
  // ReleaseLock writes 0 unless another live process holds the lock (then REG_BUSY, nothing
  // written). `wasHeld` tells whether the value was 1 and counted as held.
  RegResult ReleaseLock(std::string_view name, bool* wasHeld);

 private:
  friend struct RegKeyAccess;
  int m_root = -1;       // RegRoot of an open key, -1 when closed
  int64_t m_id = 0;      // stored key, or 0 for a system key
  int m_system = -1;     // index of a system key
  uint64_t m_watch = 0;  // armed notification, 0 when none
  std::vector<std::string> m_names;  // the path it was opened by
};

// Deletes a key with all its subkeys and values. The root itself cannot be deleted.
RegResult DeleteKeyTree(RegRoot root, std::string_view path);

// The canonical form of a key path: names joined by single "\", no leading or trailing one.
std::string NormalizeKeyPath(std::string_view path);
// The form in which names are compared: ASCII letters in lower case.
std::string FoldRegName(std::string_view name);

// When the database could not be opened or used: a short description for a trace line; while
// the store works, SQLite's text for its last failed call.
std::string RegistryStoreProblem();

// A damaged database found when the store was opened: where it was kept and why it was taken
// for damaged. The store then starts empty (seeded as on a new machine).
struct RegistryRecovery {
  std::string keptAs;
  std::string reason;
};
// The recovery not yet told to the user, whichever process of the root found it; true once per
// recovery, for the first caller that asks.
bool TakeRegistryRecovery(RegistryRecovery& out);

}  // namespace platform
