// Helpers of the mailbox tests: raw access to the mailbox values and jobs to put into it.
#pragma once

#include <string>

#include "foundation/CmdLineParams.h"
#include "foundation/system/CmdLineProcess.h"
#include "foundation/system/MailboxWriter.h"
#include "foundation/system/Registry.h"
#include "platform/registry/Registry.h"

namespace mailbox_test {

inline std::string MailboxKey() {
  std::string key;
  CCmdLineProcess::GetRegistryKey(kProductTelvana, key);
  return key;
}

// The mailbox command of a job for the device code, told apart by its file.
inline std::string Command(const char* deviceCode, const std::string& file,
                           const char* product = kProductTelvana) {
  CCmdLineParams p(deviceCode);
  p.m_strProductKey = product;
  p.m_nDuration = 60;
  p.m_strServiceKey = "00010002000300000192";
  p.m_strFile = file;
  std::string command;
  BuildMailboxCmdLine(&p, command);
  return command;
}

// Value "slot" as stored: its text, "<none>" when missing, "<other>" when no text fits 520.
inline std::string Slot(int slot) {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::RegRoot::CurrentUser, MailboxKey(), key) != platform::REG_OK)
    return "<none>";
  DWORD type = 0, size = 0;
  if (key.QueryValue(std::to_string(slot), &type, nullptr, &size) == platform::REG_NOT_FOUND)
    return "<none>";
  std::string text;
  return CRegistry().ReadString(MailboxKey().c_str(), std::to_string(slot).c_str(), text)
             ? text
             : "<other>";
}

// Tests of one process share the platform root; each starts with an empty mailbox.
inline void ClearMailbox() {
  platform::DeleteKeyTree(platform::RegRoot::CurrentUser, MailboxKey());
}

inline bool PutSlot(int slot, const std::string& text) {
  return CRegistry().WriteString(MailboxKey().c_str(), std::to_string(slot).c_str(), text);
}

inline bool PutDwordSlot(int slot, DWORD value) {
  return CRegistry().WriteDWORD(MailboxKey().c_str(), std::to_string(slot).c_str(), value);
}

}  // namespace mailbox_test
