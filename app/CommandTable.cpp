/*
 * Keeps one handler or toggle per command code in a map. The adding functions all end in Insert,
 * and Find hands out a pointer into the map.
 */
#include "app/CommandTable.h"

#include <utility>

#include "foundation/Trace.h"
#include "settings/BDASettings.h"

void CCommandTable::Insert(UINT code, Entry entry) {
  // emplace leaves an existing entry untouched and reports false.
  if (!m_entries.emplace(code, std::move(entry)).second)
    TraceErr("CCommandTable: command %u is handled twice; the first handler stays", code);
}

void CCommandTable::Add(UINT first, UINT last, Handler run) {
  for (UINT code = first; code <= last; ++code) Insert(code, Entry{run, nullptr});
}

void CCommandTable::Add(UINT code, std::function<void()> run) {
  Add(code, [run = std::move(run)](UINT, CFilterGraph*) { run(); });
}

void CCommandTable::AddToggle(UINT code, Toggle toggle) {
  Insert(code, Entry{nullptr, std::move(toggle)});
}

void CCommandTable::AddSettingToggle(UINT code, RelaxedValue<int> CBDASettings::*setting,
                                     UINT off, UINT on, bool onlyOne) {
  AddToggle(code, [setting, off, on, onlyOne](CFilterGraph*) {
    // The setting is read when the toggle runs, not when it is added. A value of 2 counts as on,
    // but with onlyOne it gives the on command.
    const int value = glbSettings->*setting;
    return (onlyOne ? value == 1 : value != 0) ? off : on;
  });
}

void CCommandTable::AddNoAction(UINT first, UINT last) {
  Add(first, last, [](UINT, CFilterGraph*) {});
}

const CCommandTable::Entry* CCommandTable::Find(UINT command) const {
  const auto found = m_entries.find(command);
  return found == m_entries.end() ? nullptr : &found->second;
}
