// One entry of a translation table's layout: a key code and the dispatcher command it runs, with
// the texts the key pages show. Owned by the layout (CCmdLayout) that holds it.
//
// Threads: GUI thread only, like the tables.
#pragma once

#include <string>

#include "platform/core/Types.h"

class CRCCommando {
 public:
  // Key 0, name "NoName", command 0, text "Unknow Command", language key "INVALID_STRING_ID".
  CRCCommando();
  // A language key other than empty or "INVALID_STRING_ID" gives the display text at once.
  CRCCommando(DWORD keyCode, DWORD keyCode2, const std::string& keyName, WORD command,
              const std::string& langKey, BOOL repeat, BOOL enabled, int group);

  // Copies every field; the key code goes into both key-code fields.
  void Copy(const CRCCommando& other);
  // A tree group node's entry: no key, no command, no language text.
  BOOL IsGroupNode() const;

  DWORD m_dwKeyCode = 0;
  DWORD m_dwKeyCode2 = 0;
  std::string m_strKeyName = "NoName";
  WORD m_wCommand = 0;  // compared as 16 bits
  std::string m_strText = "Unknow Command";
  BOOL m_bRepeat = FALSE;
  BOOL m_bEnabled = FALSE;  // assigned
  std::string m_strLangKey = "INVALID_STRING_ID";
  int m_nGroup = 0;  // 1..9
};
