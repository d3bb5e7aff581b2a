/*
 * Keeps a map from key code to command entry and owns the entries. Copying from another map and
 * building a single entry both end in SetAt, which takes the map key from the entry itself.
 * Finding a command walks the whole map, since it is sorted by key code and not by command.
 */
#include "seams/CmdLayout.h"

#include "foundation/Trace.h"

void CCmdLayout::Copy(const CCmdLayout& other) {
  m_strName = other.m_strName;
  m_nLayoutID = other.m_nLayoutID;
  m_nFlag = other.m_nFlag;
}

void CCmdLayout::CopyCommandos(const EntryMap& entries) {
  // The source map's own key is ignored, so of two enabled entries with one key code the later one
  // stays.
  for (const auto& [key, entry] : entries) {
    if (!entry || !entry->m_bEnabled) continue;
    auto copy = std::make_unique<CRCCommando>();
    copy->Copy(*entry);
    SetAt(std::move(copy));
  }
}

void CCmdLayout::SetAt(std::unique_ptr<CRCCommando> entry) {
  if (!entry) return;
  const DWORD key = entry->m_dwKeyCode;
  // Replacing an entry destroys the old one, and pointers to it from FindCommand become invalid.
  m_mapCommandos[key] = std::move(entry);
}

CRCCommando* CCmdLayout::FindCommand(WORD command) const {
  for (const auto& [key, entry] : m_mapCommandos)
    if (entry && entry->m_wCommand == command) return entry.get();
  return nullptr;
}

BOOL CCmdLayout::RemoveKey(DWORD keyCode) { return m_mapCommandos.erase(keyCode) ? TRUE : FALSE; }

void CCmdLayout::AddNewRCCommando(DWORD keyCode, const std::string& keyName, WORD command,
                                  const std::string& langKey, BOOL repeat, BOOL enabled,
                                  int group, const CCmdLayout* commandLayout) {
  // This runs before the entry is stored, so adding the same key and command again is traced too.
  if (FindCommand(command))
    TraceMsg("CCmdLayout::AddNewRCCommando: Warnung! CommandID already exist!!!!");
  const CRCCommando* linked = commandLayout ? commandLayout->FindCommand(command) : nullptr;
  std::unique_ptr<CRCCommando> entry;
  if (linked) {
    entry = std::make_unique<CRCCommando>();
    // The copy comes first so that the caller's values below win; langKey and group are not used
    // in this branch.
    entry->Copy(*linked);
    entry->m_dwKeyCode = entry->m_dwKeyCode2 = keyCode;
    entry->m_strKeyName = keyName;
    entry->m_wCommand = command;
    entry->m_bRepeat = repeat;
    entry->m_bEnabled = enabled;
  } else {
    entry = std::make_unique<CRCCommando>(keyCode, keyCode, std::string(), command, langKey,
                                          repeat, enabled, group);
  }
  SetAt(std::move(entry));
}
