// The full-text search window of the teletext window: a text with "?" and "*", a case switch,
// and one result line per page that holds the text; a double click shows that page with the
// text highlighted. The teletext window makes it hidden with itself, hands it its page store,
// folder, browser and station before showing it, and deletes it when it closes.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class CVTStoreAndProcess;
class QCheckBox;
class QLineEdit;
class QListWidget;
namespace platform {
class BrowserView;
}

class CVTSearchDlg : public QDialog {
 public:
  // Shows a message to the user: text, title, error (else information) icon.
  using MessageBox =
      std::function<void(const std::string& text, const std::string& title, bool error)>;

  explicit CVTSearchDlg(QWidget* parent);

  // Builds the controls; the window stays hidden.
  BOOL Create();
  // What the search works on; none of them is owned, all outlive the window's use of them.
  void SetContext(CVTStoreAndProcess* store, const std::string& folder,
                  platform::BrowserView* browser, const std::string& station);

  // "&Search": lists the pages that hold the text of the edit field.
  void OnSearch();
  // A double click: shows the selected result's page with the text highlighted.
  void OnOpenHit();

  // Replaces the message boxes (tests).
  void SetMessageBox(MessageBox box) { m_messageBox = std::move(box); }
  QLineEdit* TextEdit() const { return m_pText; }
  QCheckBox* CaseCheck() const { return m_pCase; }
  QListWidget* ResultList() const { return m_pList; }
  const std::vector<std::string>& Hits() const { return m_hits; }

 protected:
  // Close only hides the window.
  void accept() override;
  void reject() override;

 private:
  void ReadControls();

  CVTStoreAndProcess* m_pStore = nullptr;
  std::string m_strFolder;
  platform::BrowserView* m_pBrowser = nullptr;
  std::string m_strStation;

  QListWidget* m_pList = nullptr;
  QLineEdit* m_pText = nullptr;
  QCheckBox* m_pCase = nullptr;
  std::string m_strSearchText;
  BOOL m_bCaseSensitive = FALSE;
  std::vector<std::string> m_hits;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
  MessageBox m_messageBox;
};
