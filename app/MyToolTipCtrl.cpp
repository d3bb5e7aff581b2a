/*
 * Keeps each added button with its text and, while active, shows the text of a held, visible
 * button through QToolTip. Activate and a text change of the shown button both end in Refresh,
 * which picks the button and shows or hides the tip.
 */
#include "app/MyToolTipCtrl.h"

#include <QToolTip>

#include "settings/DisplayText.h"
#include "ui/WinXPButton.h"

void CMyToolTipCtrl::AddTool(CWinXPButton* tool, const std::string& text) {
  if (!tool) return;
  // The QPointer turns null when the button is destroyed, so Refresh skips a dead entry; the raw
  // key serves for lookup, not for access.
  m_tools[tool] = tool;
  m_texts[tool] = text;
}

void CMyToolTipCtrl::UpdateTipText(CWinXPButton* tool, const std::string& text) {
  if (!tool || !m_texts.count(tool)) return;
  m_texts[tool] = text;
  if (m_pShown == tool) Refresh();
}

std::string CMyToolTipCtrl::GetText(const CWinXPButton* tool) const {
  const auto it = m_texts.find(tool);
  return it == m_texts.end() ? std::string() : it->second;
}

std::string CMyToolTipCtrl::ShownText() const { return m_pShown ? GetText(m_pShown) : std::string(); }

void CMyToolTipCtrl::Activate(bool active) {
  m_bActive = active;
  Refresh();
}

void CMyToolTipCtrl::Refresh() {
  CWinXPButton* held = nullptr;
  if (m_bActive)
    for (const auto& [key, tool] : m_tools)
      if (tool && tool->IsHeld() && tool->isVisible()) held = tool;
  if (!held) {
    if (m_pShown) QToolTip::hideText();
    m_pShown = nullptr;
    return;
  }
  m_pShown = held;
  // Below the button, where the pressing finger does not cover it.
  QToolTip::showText(held->mapToGlobal(QPoint(0, held->height())),
                     QString::fromStdString(CutToolTipText(GetText(held))), held);
}
