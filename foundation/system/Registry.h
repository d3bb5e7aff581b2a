// The registry helper of both programs: typed reads and writes of single values, values named by
// a decimal index, the cooperative "Lock" value between processes, and the copy of key trees.
//
// CRegistry holds no state and no key between calls: every operation opens (or creates) its
// key, works and closes it, so any thread may use its own object at any time. Key paths are
// relative to the root each operation names (current user unless the name ends in LM or CR).
//
// Writers create a missing key and fail only when the key cannot be created or the value not
// set. Readers answer FALSE when the key or value is missing, has another type or does not fit
// the reader's buffer; the output is then left as it was. Readers and writers write no trace.
//
// Mind the two forms of ReadString and ReadStringLM: the form taking std::string key and name
// reads REG_SZ into 255 bytes, the form taking plain texts its own buffer size (see below). A
// string value longer than the buffer makes the read fail, unless the reader grows its buffer.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/registry/Registry.h"

using RegRoot = platform::RegRoot;

class CRegistry {
 public:
  CRegistry() = default;
  virtual ~CRegistry() = default;

  // Writers (current user unless LM). Each skips (nothing written, TRUE) in the case named.
  BOOL WriteDWORD(const char* key, const char* name, DWORD value);  // empty name
  BOOL WriteDWORD(const std::string& key, const std::string& name, DWORD value);
  BOOL WriteDWORDLM(const char* key, const char* name, DWORD value);  // empty name
  BOOL WriteDWORDLM(const std::string& key, const std::string& name, DWORD value);
  BOOL WriteWORD(const char* key, const char* name, WORD value);  // empty name
  BOOL WriteIndexedWORD(const char* key, WORD index, WORD value);
  // Skips a null pointer with a count of 0; a null pointer with a count is refused.
  BOOL WriteBinary(const char* key, const char* name, const void* data, DWORD size);
  // REG_SZ with its terminating zero; skips when name and text are both empty.
  BOOL WriteString(const std::string& key, const std::string& name, const std::string& value);
  BOOL WriteString(const char* key, const char* name, const std::string& value);
  BOOL WriteIndexedString(const char* key, WORD index, const std::string& value);  // empty text

  // Readers.
  BOOL ReadDWORD(const char* key, const char* name, DWORD& value);
  BOOL ReadDWORD(const std::string& key, const std::string& name, DWORD& value);
  BOOL ReadWORD(const char* key, const char* name, WORD& value);  // low 16 bits of a REG_DWORD
  BOOL ReadIndexedWORD(const char* key, WORD index, WORD& value);
  BOOL ReadDWORDLM(const char* key, const char* name, DWORD& value);
  // REG_BINARY into the caller's buffer of `size` bytes; the length read is not returned.
  BOOL ReadBinary(const char* key, const char* name, void* buffer, DWORD size);
  BOOL ReadString(const std::string& key, const std::string& name, std::string& value);  // SZ, 255
  BOOL ReadString(const char* key, const char* name, std::string& value);  // SZ/EXPAND_SZ, 520
  BOOL ReadIndexedString(const char* key, WORD index, std::string& value);  // SZ/EXPAND_SZ, 520
  // Machine tree, REG_SZ: 255 bytes grown once to the size the store reports.
  BOOL ReadStringLM(const std::string& key, const std::string& name, std::string& value);
  BOOL ReadStringLM(const char* key, const char* name, std::string& value);  // 200 bytes
  BOOL ReadStringCR(const char* key, const char* name, std::string& value);  // 1024 bytes

  BOOL DeleteIndexedValue(const char* key, WORD index);
  BOOL DeleteValue(const std::string& key, const std::string& name);
  BOOL KeyExists(RegRoot root, const char* key);

  // The "Lock" value of a key: 1 held; 0, any other number or none free. Lock waits while it is
  // held, 100 ms at a time, and gives up with FALSE after the 20th wait. Taking it is one atomic
  // test-and-set and the store knows the holding process, so two processes never both hold it
  // and the lock of a process that died is free.
  BOOL LockKey(const char* key);
  BOOL LockKeyLM(const char* key);
  // Writes "Lock" = 0, unless another live process holds it. TRUE only when it was held.
  BOOL UnlockKey(const char* key);
  BOOL UnlockKeyLM(const char* key);
  // Current user when currentUser is non-zero, else the machine tree.
  BOOL Lock(const char* key, BOOL currentUser);
  BOOL Unlock(const char* key, BOOL currentUser);

  // The tree copy (see CopyRegistryKey below), for callers that reach it through the helper.
  static BOOL CopyRegistryKey(RegRoot sourceRoot, const char* sourceKey, RegRoot targetRoot,
                              const char* targetKey, BOOL withSubkeys);

  // The wait of the lock; tests replace it to count the waits instead of sleeping. nullptr
  // restores the interruptible sleep.
  using LockWaitFunction = void (*)(DWORD ms);
  static void SetLockWait(LockWaitFunction wait);
};

// Creates the key under the root and sets the value with the caller's type and bytes; traces
// and answers FALSE when either fails.
BOOL SetRegistryValue(RegRoot root, const char* key, const char* name, DWORD type,
                      const void* data, DWORD size);

// Copies every value of one key (not its subkeys). A key without values is not copied and its
// target is not created; that is no failure. FALSE when the source cannot be opened, or a value
// cannot be read or written (the others are still copied).
BOOL CopyRegistryValue(RegRoot sourceRoot, const char* sourceKey, RegRoot targetRoot,
                       const char* targetKey);

// Appends the paths of all subkeys of the key ("%s\\%s" of the path and the name) to the list,
// in pre-order. The key comes open in `key` (it is closed here) or, when `key` is not open, is
// opened from `root`. Returns 1, 0 without a path, or the error code of the step that failed
// (the list keeps what was added so far). Subkey names are read into 200 bytes.
int EnumRegistryKeys(platform::RegKey key, const char* path, std::vector<std::string>& list,
                     RegRoot root, BOOL recurse);

// Copies a key's values and, with withSubkeys, those of its whole subtree, to the target path:
// each source path has its leading source key (compared without case) replaced by the target
// key. Keys without values are not created. FALSE when the source key cannot be opened or
// enumerated, or a value cannot be copied; the rest is copied all the same.
BOOL CopyRegistryKey(RegRoot sourceRoot, const char* sourceKey, RegRoot targetRoot,
                     const char* targetKey, BOOL withSubkeys);
