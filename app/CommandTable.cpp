#include "app/CommandTable.h"

#include <utility>

#include "foundation/Trace.h"

void CCommandTable::Insert(UINT code, Entry entry) {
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

void CCommandTable::AddNoAction(UINT first, UINT last) {
  Add(first, last, [](UINT, CFilterGraph*) {});
}

const CCommandTable::Entry* CCommandTable::Find(UINT command) const {
  const auto found = m_entries.find(command);
  return found == m_entries.end() ? nullptr : &found->second;
}
