// The roles this test program plays when started as a helper process: before main runs, a
// child with LUMIVOX_REGISTRY_CHILD set does its role's work on the registry of the inherited
// platform root and ends. It talks to the test through its standard input and output.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

char Read() {
  char c = 0;
  return read(STDIN_FILENO, &c, 1) == 1 ? c : 0;
}

void Write(char c) {
  ssize_t ignored = write(STDOUT_FILENO, &c, 1);
  (void)ignored;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Takes ('t' -> '1' taken, '0' busy, 'e' error) and releases ('r' -> 'd') the lock of
// LUMIVOX_CHILD_KEY on command, until its input ends.
int LockRole() {
  RegKey key;
  if (RegKey::Create(RegRoot::CurrentUser, Env("LUMIVOX_CHILD_KEY"), key) != platform::REG_OK)
    return 2;
  for (char c; (c = Read()) != 0;) {
    if (c == 't') {
      platform::RegResult r = key.TakeLock("Lock");
      Write(r == platform::REG_OK ? '1' : r == platform::REG_BUSY ? '0' : 'e');
    } else if (c == 'r') {
      key.ReleaseLock("Lock", nullptr);
      Write('d');
    }
  }
  return 0;
}

// Takes the lock and ends without releasing it, as a crashed holder does.
int HoldRole() {
  RegKey key;
  if (RegKey::Create(RegRoot::CurrentUser, Env("LUMIVOX_CHILD_KEY"), key) != platform::REG_OK ||
      key.TakeLock("Lock") != platform::REG_OK)
    return 2;
  return 0;
}

// Sets the DWORD value LUMIVOX_CHILD_VALUE = 1 in LUMIVOX_CHILD_KEY.
int SetRole() {
  RegKey key;
  DWORD one = 1;
  if (RegKey::Create(RegRoot::CurrentUser, Env("LUMIVOX_CHILD_KEY"), key) != platform::REG_OK ||
      key.SetValue(Env("LUMIVOX_CHILD_VALUE"), platform::REG_TYPE_DWORD, &one, sizeof one) !=
          platform::REG_OK)
    return 2;
  return 0;
}

// Writes forever, one byte of progress after each write, until it is killed: a 64 KiB value
// whose bytes all equal the round number, and a growing tree of small keys.
int ChurnRole() {
  RegKey key;
  if (RegKey::Create(RegRoot::CurrentUser, "Churn", key) != platform::REG_OK) return 2;
  std::vector<BYTE> blob(64 * 1024);
  for (unsigned round = 1;; ++round) {
    std::memset(blob.data(), static_cast<int>(round & 0xFF), blob.size());
    if (key.SetValue("Blob", platform::REG_TYPE_BINARY, blob.data(),
                     static_cast<DWORD>(blob.size())) != platform::REG_OK)
      return 3;
    RegKey leaf;
    std::string path = "Churn\\Tree\\" + std::to_string(round % 50);
    if (RegKey::Create(RegRoot::CurrentUser, path, leaf) != platform::REG_OK) return 4;
    if (leaf.SetValue("Round", platform::REG_TYPE_DWORD, &round, sizeof round) != platform::REG_OK)
      return 5;
    if (round % 25 == 0 && platform::DeleteKeyTree(RegRoot::CurrentUser, "Churn\\Tree") !=
                               platform::REG_OK)
      return 6;
    Write('.');
  }
}

int RunChild(const std::string& role) {
  if (role == "lock") return LockRole();
  if (role == "hold") return HoldRole();
  if (role == "set") return SetRole();
  if (role == "churn") return ChurnRole();
  return 9;
}

// Runs before main; a test process without the variable goes on into its tests.
[[maybe_unused]] const bool kChildDone = [] {
  const char* role = std::getenv("LUMIVOX_REGISTRY_CHILD");
  if (role) _exit(RunChild(role));
  return false;
}();

}  // namespace
