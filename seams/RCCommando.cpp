/*
 * Builds key-to-command entries whose display text is looked up once, at construction, so the
 * group-node test needs only stored fields.
 */
#include "seams/RCCommando.h"

#include "foundation/LangMaster.h"

namespace {
constexpr const char* kInvalidKey = "INVALID_STRING_ID";
}

CRCCommando::CRCCommando() = default;

CRCCommando::CRCCommando(DWORD keyCode, DWORD keyCode2, const std::string& keyName, WORD command,
                         const std::string& langKey, BOOL repeat, BOOL enabled, int group)
    : m_dwKeyCode(keyCode), m_dwKeyCode2(keyCode2), m_strKeyName(keyName), m_wCommand(command),
      m_bRepeat(repeat), m_bEnabled(enabled), m_strLangKey(langKey), m_nGroup(group) {
  m_strText = langKey.empty() || langKey == kInvalidKey ? std::string()
                                                        : glbLangMaster.LocalizeString(langKey);
}

void CRCCommando::Copy(const CRCCommando& other) {
  *this = other;
  // Must follow the assignment, which would overwrite it: codes 5 and 7 in the source become 5 and
  // 5 here.
  m_dwKeyCode2 = other.m_dwKeyCode;
}

BOOL CRCCommando::IsGroupNode() const {
  // A default-constructed entry is not a group node, since its text is "Unknow Command", not
  // empty.
  return m_dwKeyCode == 0 && m_wCommand == 0 && (m_strText.empty() || m_strText == kInvalidKey);
}
