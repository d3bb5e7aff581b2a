/*
 * Turns a job into a command text and stores it in the first free numbered value of its product's
 * mailbox key. PostMailboxJob finds the key, builds the text and passes both to
 * WriteMailboxCommand, which checks them, takes the mailbox lock, lets WriteFirstFree try the
 * values and releases the lock. The result tells a full mailbox, a busy lock, a refused command
 * and a registry failure apart.
 */
#include "foundation/system/MailboxWriter.h"

#include "foundation/system/CmdLineProcess.h"
#include "foundation/IniFile.h"
#include "foundation/system/Registry.h"
#include "foundation/Trace.h"
#include "platform/registry/Registry.h"

using platform::RegKey;
using platform::RegResult;

namespace {

// Runs before the lock is taken, so a bad command costs no waiting. A zero byte is refused because
// string readers end the text there and would see a shortened command.
bool Storable(const char* keyPath, const std::string& command) {
  const char* problem = nullptr;
  if (!keyPath || !*keyPath)
    problem = "no mailbox key";
  else if (command.empty())
    problem = "empty command";
  else if (command.size() > kMailboxMaxCommand)
    problem = "command longer than 519 characters";
  else if (command.find('\0') != std::string::npos)
    problem = "zero byte in the command";
  if (!problem) return true;
  TraceErr("WriteMailboxCommand() refused, %s: %.200s", problem, command.c_str());
  return false;
}

// Tries the values in order; the first one that is created takes the command.
MailboxWrite WriteFirstFree(const char* keyPath, const std::string& command, int& slot) {
  RegKey key;
  if (RegKey::Create(platform::RegRoot::CurrentUser, keyPath, key) != platform::REG_OK) {
    TraceErr("WriteMailboxCommand() mailbox key %s cannot be opened", keyPath);
    return MailboxWrite::StoreError;
  }
  for (int i = 1; i <= kMailboxSlots; ++i) {
    const std::string name = std::to_string(i);
    // The size counts the terminating zero: a command of 519 characters takes 520 bytes, just what
    // CRegistry::ReadString can hold for the read below.
    RegResult r = key.SetValueIfAbsent(name, platform::REG_TYPE_SZ, command.c_str(),
                                       static_cast<DWORD>(command.size() + 1));
    if (r == platform::REG_OK) {
      TraceInfo("Write new CmdLine: %s - %s", name.c_str(), command.c_str());
      slot = i;
      return MailboxWrite::Written;
    }
    // Only an existing value leads on to the next number. Any other error ends the search, so a
    // failed write is not reported as a full mailbox.
    if (r != platform::REG_EXISTS) {
      TraceErr("WriteMailboxCommand() value %s of %s not written (error %d)", name.c_str(), keyPath,
               r);
      return MailboxWrite::StoreError;
    }
    std::string present = "(not a readable text)";
    // A failed read leaves the placeholder text in place, so the result needs no check.
    CRegistry().ReadString(keyPath, name.c_str(), present);
    TraceWarning("CmdLine exist already: %s - %s", name.c_str(), present.c_str());
  }
  TraceErr("WriteMailboxCommand() mailbox %s full, command not stored: %s", keyPath,
           command.c_str());
  return MailboxWrite::Full;
}

}  // namespace

BOOL BuildMailboxCmdLine(const CCmdLineParams* params, std::string& out) {
  if (!params) return FALSE;
  const CCmdLineParams& p = *params;
  // A job can come out as: 1;P: 47;D: 90;Key: K7;File: "a.ts" ;FM: 0;TO: 0;SO: 0;EO: 0, with one
  // space in front.
  out = " " + std::string(CIniFile::Trim(p.m_strDeviceCode)) + ";P: " + p.m_strProductKey +
        ";D: " + std::to_string(p.m_nDuration) + ";Key: " + p.m_strServiceKey + ";File: \"" +
        p.m_strFile + "\" ;FM: " + std::to_string(p.m_nFM) + ";TO: " + std::to_string(p.m_nTO) +
        ";SO: " + std::to_string(p.m_nSO) + ";EO: " + std::to_string(p.m_nEO);
  if (p.m_tJobTime > 0) out += ";JT: " + std::to_string(p.m_tJobTime);
  return TRUE;
}

MailboxWrite WriteMailboxCommand(const char* keyPath, const std::string& command, int* slot) {
  int taken = 0;
  if (slot) *slot = 0;
  if (!Storable(keyPath, command)) return MailboxWrite::Refused;
  CRegistry registry;
  if (!registry.Lock(keyPath, TRUE)) {
    // Another live program holds it; its lock is not ours to release.
    TraceErr("WriteMailboxCommand() mailbox lock of %s not free, command not stored: %s", keyPath,
             command.c_str());
    return MailboxWrite::LockBusy;
  }
  MailboxWrite result = WriteFirstFree(keyPath, command, taken);
  // Reached for every result of WriteFirstFree, so an error or a full mailbox does not keep the
  // lock.
  registry.Unlock(keyPath, TRUE);
  if (slot) *slot = taken;
  return result;
}

MailboxWrite PostMailboxJob(const CCmdLineParams& params, int* slot) {
  if (slot) *slot = 0;
  std::string keyPath, command;
  // The command is built only once the product has a key; either failure leaves the slot number at
  // 0.
  if (!CCmdLineProcess::GetRegistryKey(params.m_strProductKey.c_str(), keyPath) ||
      !BuildMailboxCmdLine(&params, command))
    return MailboxWrite::Refused;
  return WriteMailboxCommand(keyPath.c_str(), command, slot);
}
