/*
 * Reads, writes, deletes and locks registry values for callers that name a key and a value. The
 * public methods choose the root, type and buffer size, then hand over to shared helpers: writes
 * go through WriteValue, string reads through ReadText, locks through TakeLock and ReleaseLock.
 * Each call opens its key anew; writing and locking create a missing key, while reading and
 * deleting only open it. Threads share the replaceable wait function and the flag that limits the
 * store failure trace to one.
 */
#include "foundation/system/Registry.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "foundation/Trace.h"
#include "platform/threads/Wait.h"

using platform::RegKey;
using platform::RegResult;

namespace {

constexpr const char* kLockValue = "Lock";
// With 100 ms per wait, a busy lock is given up after about 2 seconds and 21 attempts.
constexpr int kLockWaits = 20;
constexpr DWORD kLockWaitMs = 100;

// Buffer sizes of the string readers, terminating zero included.
constexpr DWORD kShortString = 255;
// Holds the longest mailbox command, 519 characters, with its terminating zero.
constexpr DWORD kLongString = 520;
constexpr DWORD kMachineText = 200;
constexpr DWORD kClassesString = 1024;

// Null means platform::Sleep is used. Atomic because it may be replaced while another thread waits
// in TakeLock.
std::atomic<CRegistry::LockWaitFunction> g_lockWait{nullptr};

// Lets a null value name count as an empty one, so the helpers can test and pass it on without a
// null check.
const char* Text(const char* s) { return s ? s : ""; }

// The store's failure is told once per process: every later call fails the same way.
RegResult Checked(RegResult r) {
  static std::atomic<bool> told{false};
  // The exchange returns the old flag, so of several threads failing at once just one traces. The
  // error test comes first, otherwise a success would use up the message.
  if (r == platform::REG_STORE_ERROR && !told.exchange(true))
    TraceErr("CRegistry: registry store unusable: %s", platform::RegistryStoreProblem().c_str());
  return r;
}

BOOL Open(RegRoot root, const char* key, RegKey& out) {
  return key && Checked(RegKey::Open(root, key, out)) == platform::REG_OK;
}

BOOL Create(RegRoot root, const char* key, RegKey& out) {
  return key && Checked(RegKey::Create(root, key, out)) == platform::REG_OK;
}

// With skip set, the key is created but no value is written, and the answer is still TRUE. Callers
// use this to make a bare key.
BOOL WriteValue(RegRoot root, const char* key, const char* name, DWORD type, const void* data,
                DWORD size, bool skip) {
  RegKey k;
  if (!Create(root, key, k)) return FALSE;
  if (skip) return TRUE;
  return Checked(k.SetValue(Text(name), type, data, size)) == platform::REG_OK;
}

BOOL WriteDword(RegRoot root, const char* key, const char* name, DWORD value) {
  // An empty name asks for the key alone; the number is then ignored.
  return WriteValue(root, key, name, platform::REG_TYPE_DWORD, &value, sizeof value,
                    !*Text(name));
}

BOOL ReadDword(RegRoot root, const char* key, const char* name, DWORD& value) {
  RegKey k;
  if (!Open(root, key, k)) return FALSE;
  DWORD type = 0, read = 0, size = sizeof read;
  // The query sets size to the bytes stored, so a value of another type or length is refused. The
  // caller's variable changes only on success.
  if (Checked(k.QueryValue(Text(name), &type, &read, &size)) != platform::REG_OK ||
      type != platform::REG_TYPE_DWORD || size != sizeof read)
    return FALSE;
  value = read;
  return TRUE;
}

// Reads a string value into a buffer of `capacity` bytes; with `grow` the buffer is grown once
// to the size the store reports. The text ends at the first zero.
BOOL ReadText(RegRoot root, const char* key, const char* name, std::string& value,
              DWORD capacity, bool acceptExpand, bool grow) {
  RegKey k;
  if (!Open(root, key, k)) return FALSE;
  std::vector<char> buffer(capacity);
  DWORD type = 0, size = capacity;
  RegResult r = Checked(k.QueryValue(Text(name), &type, buffer.data(), &size));
  // Without grow, a text larger than the buffer makes the read fail; it is not cut. With grow
  // there is one retry, so a value that grows again between the two queries also fails.
  if (r == platform::REG_MORE_DATA && grow) {
    buffer.resize(size);
    r = Checked(k.QueryValue(Text(name), &type, buffer.data(), &size));
  }
  // Expandable text is handed on as the query returned it; nothing is expanded here.
  bool typeOk = type == platform::REG_TYPE_SZ ||
                (acceptExpand && type == platform::REG_TYPE_EXPAND_SZ);
  if (r != platform::REG_OK || !typeOk) return FALSE;
  // The stored data may lack a terminating zero, so the search is bounded by the stored size. Four
  // bytes holding "abc" and a zero give a text of three characters.
  value.assign(buffer.data(), strnlen(buffer.data(), size));
  return TRUE;
}

std::string IndexName(WORD index) {
  // The largest WORD, 65535, needs six bytes with its zero, so the name always fits.
  char name[8];
  std::snprintf(name, sizeof name, "%d", index);
  return name;
}

BOOL TakeLock(RegRoot root, const char* key) {
  RegKey k;
  for (int waits = 0;; ++waits) {
    // The key stays open across the waits; only the first round opens it.
    if (!k.IsOpen() && !Create(root, key, k)) return FALSE;
    RegResult r = Checked(k.TakeLock(kLockValue));
    if (r == platform::REG_OK) return TRUE;
    // Only a busy lock is worth waiting for; any other error ends at once. The count is tested
    // after the attempt, so the last wait is followed by one more try.
    if (r != platform::REG_BUSY || waits == kLockWaits) return FALSE;
    // Loaded anew in each round, so a replacement also reaches a wait that is already under way.
    if (CRegistry::LockWaitFunction wait = g_lockWait.load())
      wait(kLockWaitMs);
    else
      platform::Sleep(kLockWaitMs);
  }
}

BOOL ReleaseLock(RegRoot root, const char* key) {
  RegKey k;
  if (!Create(root, key, k)) return FALSE;
  bool wasHeld = false;
  // TRUE needs both a working store and a lock that was really held. The call stands left of the
  // && because it fills wasHeld.
  return Checked(k.ReleaseLock(kLockValue, &wasHeld)) == platform::REG_OK && wasHeld;
}

}  // namespace

BOOL CRegistry::WriteDWORD(const char* key, const char* name, DWORD value) {
  return WriteDword(RegRoot::CurrentUser, key, name, value);
}

BOOL CRegistry::WriteDWORD(const std::string& key, const std::string& name, DWORD value) {
  return WriteDword(RegRoot::CurrentUser, key.c_str(), name.c_str(), value);
}

BOOL CRegistry::WriteDWORDLM(const char* key, const char* name, DWORD value) {
  return WriteDword(RegRoot::LocalMachine, key, name, value);
}

BOOL CRegistry::WriteDWORDLM(const std::string& key, const std::string& name, DWORD value) {
  return WriteDword(RegRoot::LocalMachine, key.c_str(), name.c_str(), value);
}

// Stored as a full 32-bit number, the type and size that ReadWORD expects.
BOOL CRegistry::WriteWORD(const char* key, const char* name, WORD value) {
  return WriteDword(RegRoot::CurrentUser, key, name, value);
}

BOOL CRegistry::WriteIndexedWORD(const char* key, WORD index, WORD value) {
  return WriteDword(RegRoot::CurrentUser, key, IndexName(index).c_str(), value);
}

BOOL CRegistry::WriteBinary(const char* key, const char* name, const void* data, DWORD size) {
  // Null data is accepted only with size 0, and then just the key is created. A valid pointer with
  // size 0 writes an empty value.
  if (!data && size) return FALSE;
  return WriteValue(RegRoot::CurrentUser, key, name, platform::REG_TYPE_BINARY, data, size,
                    !data && size == 0);
}

BOOL CRegistry::WriteString(const std::string& key, const std::string& name,
                            const std::string& value) {
  return WriteString(key.c_str(), name.c_str(), value);
}

BOOL CRegistry::WriteString(const char* key, const char* name, const std::string& value) {
  // Only an empty name together with an empty text is skipped. An empty text under a real name is
  // written as a single zero byte.
  return WriteValue(RegRoot::CurrentUser, key, name, platform::REG_TYPE_SZ, value.c_str(),
                    static_cast<DWORD>(value.size() + 1), !*Text(name) && value.empty());
}

BOOL CRegistry::WriteIndexedString(const char* key, WORD index, const std::string& value) {
  // Unlike WriteString, an empty text is not written here: an existing value under this index
  // keeps its old text.
  return WriteValue(RegRoot::CurrentUser, key, IndexName(index).c_str(), platform::REG_TYPE_SZ,
                    value.c_str(), static_cast<DWORD>(value.size() + 1), value.empty());
}

BOOL CRegistry::ReadDWORD(const char* key, const char* name, DWORD& value) {
  return ReadDword(RegRoot::CurrentUser, key, name, value);
}

BOOL CRegistry::ReadDWORD(const std::string& key, const std::string& name, DWORD& value) {
  return ReadDword(RegRoot::CurrentUser, key.c_str(), name.c_str(), value);
}

BOOL CRegistry::ReadWORD(const char* key, const char* name, WORD& value) {
  DWORD full = 0;
  if (!ReadDword(RegRoot::CurrentUser, key, name, full)) return FALSE;
  // Only the lower 16 bits are kept: a stored 0x12345 gives 0x2345.
  value = static_cast<WORD>(full & 0xFFFF);
  return TRUE;
}

BOOL CRegistry::ReadIndexedWORD(const char* key, WORD index, WORD& value) {
  return ReadWORD(key, IndexName(index).c_str(), value);
}

BOOL CRegistry::ReadDWORDLM(const char* key, const char* name, DWORD& value) {
  return ReadDword(RegRoot::LocalMachine, key, name, value);
}

BOOL CRegistry::ReadBinary(const char* key, const char* name, void* buffer, DWORD size) {
  RegKey k;
  if (!buffer || !Open(RegRoot::CurrentUser, key, k)) return FALSE;
  DWORD type = 0;
  // The type is checked after the query has been given the buffer, so the buffer's content must
  // not be used when the answer is FALSE.
  return Checked(k.QueryValue(Text(name), &type, buffer, &size)) == platform::REG_OK &&
         type == platform::REG_TYPE_BINARY;
}

// The overloads differ in more than their argument types: this one takes plain strings of up to
// 255 bytes, while the const char* one takes 520 bytes and expandable strings too. Changing a
// caller's argument types can therefore change what it can read.
BOOL CRegistry::ReadString(const std::string& key, const std::string& name, std::string& value) {
  return ReadText(RegRoot::CurrentUser, key.c_str(), name.c_str(), value, kShortString, false,
                  false);
}

BOOL CRegistry::ReadString(const char* key, const char* name, std::string& value) {
  return ReadText(RegRoot::CurrentUser, key, name, value, kLongString, true, false);
}

BOOL CRegistry::ReadIndexedString(const char* key, WORD index, std::string& value) {
  return ReadText(RegRoot::CurrentUser, key, IndexName(index).c_str(), value, kLongString, true,
                  false);
}

// Grows its buffer for longer texts, whereas the const char* overload below fails beyond 200
// bytes.
BOOL CRegistry::ReadStringLM(const std::string& key, const std::string& name,
                             std::string& value) {
  return ReadText(RegRoot::LocalMachine, key.c_str(), name.c_str(), value, kShortString, false,
                  true);
}

BOOL CRegistry::ReadStringLM(const char* key, const char* name, std::string& value) {
  return ReadText(RegRoot::LocalMachine, key, name, value, kMachineText, false, false);
}

BOOL CRegistry::ReadStringCR(const char* key, const char* name, std::string& value) {
  return ReadText(RegRoot::ClassesRoot, key, name, value, kClassesString, false, false);
}

BOOL CRegistry::DeleteIndexedValue(const char* key, WORD index) {
  RegKey k;
  return Open(RegRoot::CurrentUser, key, k) &&
         Checked(k.DeleteValue(IndexName(index))) == platform::REG_OK;
}

BOOL CRegistry::DeleteValue(const std::string& key, const std::string& name) {
  RegKey k;
  return Open(RegRoot::CurrentUser, key.c_str(), k) &&
         Checked(k.DeleteValue(name)) == platform::REG_OK;
}

// Opens without creating, so asking leaves no key behind. A null key or a failing store also
// answers FALSE.
BOOL CRegistry::KeyExists(RegRoot root, const char* key) {
  RegKey k;
  return Open(root, key, k);
}

BOOL CRegistry::LockKey(const char* key) { return TakeLock(RegRoot::CurrentUser, key); }

BOOL CRegistry::LockKeyLM(const char* key) { return TakeLock(RegRoot::LocalMachine, key); }

BOOL CRegistry::UnlockKey(const char* key) { return ReleaseLock(RegRoot::CurrentUser, key); }

BOOL CRegistry::UnlockKeyLM(const char* key) { return ReleaseLock(RegRoot::LocalMachine, key); }

// Unlock needs the same currentUser choice, because the two locks live under different roots.
BOOL CRegistry::Lock(const char* key, BOOL currentUser) {
  return currentUser ? LockKey(key) : LockKeyLM(key);
}

BOOL CRegistry::Unlock(const char* key, BOOL currentUser) {
  return currentUser ? UnlockKey(key) : UnlockKeyLM(key);
}

BOOL CRegistry::CopyRegistryKey(RegRoot sourceRoot, const char* sourceKey, RegRoot targetRoot,
                                const char* targetKey, BOOL withSubkeys) {
  // The leading :: selects the free function; without it the method would call itself without end.
  return ::CopyRegistryKey(sourceRoot, sourceKey, targetRoot, targetKey, withSubkeys);
}

// Passing null brings back the normal sleep.
void CRegistry::SetLockWait(LockWaitFunction wait) { g_lockWait.store(wait); }
