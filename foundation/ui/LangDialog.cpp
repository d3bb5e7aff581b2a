// The dialog translation of the language files: it sets widgets' texts, so it is UI support
// and lives apart from the language object's other operations, which the programs' lower
// layers use without a user interface.
#include <QWidget>
#include <string_view>

#include "foundation/IniFile.h"
#include "foundation/LangMaster.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

namespace {

bool HasPrefix(std::string_view key, std::string_view prefix) {
  return key.size() >= prefix.size() && CIniFile::SameName(key.substr(0, prefix.size()), prefix);
}

}  // namespace

BOOL CLangMaster::LocalizeDialog(const char* section, platform::ControlTable* dialog,
                                 platform::ToolTipControl* toolTips) {
  // Without a map, tips go straight to the tooltip control.
  return LocalizeDialogEx(section, dialog, toolTips, nullptr);
}

BOOL CLangMaster::LocalizeDialogEx(const char* section, platform::ControlTable* dialog,
                                   platform::ToolTipControl* toolTips,
                                   std::map<UINT, std::string>* toolTipMap) {
  int current = GetCurLanguage();
  // Tested before the map is cleared, so a refused call leaves the caller's map as it was.
  if (current < 0 || !dialog || !section) return FALSE;
  if (toolTipMap) toolTipMap->clear();
  std::vector<CIniFile::Entry> lines;
  ReadProfileSection(lines, m_pLanguageFiles[static_cast<size_t>(current)], section);
  CIniFile symbols;
  // The symbol map is needed only to resolve keys, so an empty section skips the load; the call
  // still answers TRUE.
  if (!lines.empty()) symbols.Load(m_strSymbolMapPath);
  // Tips stay off while they are exchanged. The loop has no return, so the matching Activate(true)
  // is always reached.
  if (toolTips) toolTips->Activate(false);
  for (const auto& [key, value] : lines) {
    if (CIniFile::SameName(key, "TITLE")) {
      dialog->SetCaption(value);
      continue;
    }
    bool text = HasPrefix(key, "TX");
    if (!text && !HasPrefix(key, "TT")) continue;
    // Skips the two-letter prefix and one more character: "TX_IDC_NAME" looks up "IDC_NAME". An
    // unknown symbol gives -1, and its line is passed over like one whose control this dialog
    // lacks.
    int id = symbols.GetInt("SymbolMap", key.size() > 3 ? key.substr(3) : std::string(), -1);
    QWidget* control = id >= 0 ? dialog->Find(static_cast<UINT>(id)) : nullptr;
    if (!control) continue;
    if (text) {
      dialog->SetControlText(static_cast<UINT>(id), value);
    } else if (toolTipMap) {
      (*toolTipMap)[static_cast<UINT>(id)] = value;
    } else if (toolTips) {
      // The old tip goes first, so a new one replaces it, and an empty text leaves the control
      // without a tip.
      toolTips->DelTool(control);
      if (!value.empty()) toolTips->AddTool(control, value);
    }
  }
  if (toolTips) toolTips->Activate(true);
  return TRUE;
}
