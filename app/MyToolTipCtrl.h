// The window bar's second tooltip control, for values that change while a button is held
// down (volume, seek position): while it is active, the tip of a held tool shows at the tool and
// follows every text change at once.
//
// GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <map>
#include <string>

class CWinXPButton;

class CMyToolTipCtrl : public QObject {
 public:
  CMyToolTipCtrl() = default;

  void AddTool(CWinXPButton* tool, const std::string& text);
  // A tool that was never added is ignored.
  void UpdateTipText(CWinXPButton* tool, const std::string& text);
  std::string GetText(const CWinXPButton* tool) const;

  void Activate(bool active);
  bool IsActive() const { return m_bActive; }
  // Shows the tip of a held tool while active; hides a tip shown when none is held.
  void Refresh();
  // The tool whose tip shows now; null when none.
  CWinXPButton* ShownTool() const { return m_pShown; }
  std::string ShownText() const;

 private:
  std::map<const CWinXPButton*, std::string> m_texts;
  std::map<const CWinXPButton*, QPointer<CWinXPButton>> m_tools;
  QPointer<CWinXPButton> m_pShown;
  bool m_bActive = false;
};
