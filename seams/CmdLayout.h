// One layout of a translation table: the entries of one situation (main window, playback, CAM
// menu, ...), keyed by key code in a key layout and by ordinal in a command layout. The layout
// owns its entries.
//
// Threads: GUI thread only, like the tables.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/core/Types.h"
#include "seams/RCCommando.h"

class CCmdLayout {
 public:
  using EntryMap = std::map<DWORD, std::unique_ptr<CRCCommando>>;

  CCmdLayout() = default;
  CCmdLayout(const std::string& name, int layoutId) : m_strName(name), m_nLayoutID(layoutId) {}
  CCmdLayout(const CCmdLayout&) = delete;
  CCmdLayout& operator=(const CCmdLayout&) = delete;

  // Name, id and flag; not the entries.
  void Copy(const CCmdLayout& other);
  // Adds a copy of every enabled entry of the map, stored under its key code.
  void CopyCommandos(const EntryMap& entries);
  // Stores the entry under its key code, replacing one stored there.
  void SetAt(std::unique_ptr<CRCCommando> entry);
  // The first entry (in key order) whose command equals the 16 bits; null when none.
  CRCCommando* FindCommand(WORD command) const;
  // Deletes the entry of the key code; FALSE when there is none.
  BOOL RemoveKey(DWORD keyCode);
  // Adds one entry under its key code, replacing one stored there. A layout keeps no pointer to
  // its command layout (rebuilding those would leave it dangling): the caller passes the command
  // layout of the same id, or null. When that holds the command, the entry takes the language
  // key, text and group of its entry and the label given; otherwise the language key and group
  // given, the text of that key and no label. A command that another key of the layout carries
  // already is traced and kept: several keys may run one command.
  void AddNewRCCommando(DWORD keyCode, const std::string& keyName, WORD command,
                        const std::string& langKey, BOOL repeat, BOOL enabled, int group,
                        const CCmdLayout* commandLayout);

  std::string m_strName;
  int m_nLayoutID = 0;
  int m_nFlag = 0;
  EntryMap m_mapCommandos;
};

// Layout id -> layout, as the tables keep their command and key layouts.
using LayoutMap = std::map<int, std::unique_ptr<CCmdLayout>>;
