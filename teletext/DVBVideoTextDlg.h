// The teletext window ("DVB Teletext"): the pages of the current service's teletext in a
// browser control, with page and sub-page entry and stepping, the start page, hold, reveal,
// back and forward, copy, save and print of the shown page, page-link stepping for the remote
// control, saving all pages and the full-text search window.
//
// Every page the browser is about to load is a file "VT%08x.htm" of the teletext folder that
// the page store renders in the navigation hook; navigations to anything else are refused.
// The pages are ISO 8859-1 and use the GRAVIK fonts of the program's "VideoText/" folder,
// which a script injected into every page declares (with a style that fits the page to the
// window and lets flashing text flash).
//
// What the main window and the graphs call:
// - CMD_TELETEXT_ON (main window): `new CDVBVideoTextDlg(services, frame, name of the current
//   channel)`, `Create()`, `show()`, then the current graph's StartTeletext(-1). When teletext
//   later starts on another service, `OnServiceChange(key, name)` before the graph's
//   StartTeletext.
// - The digital and network graphs' OnTeletextData (teletext filter's streaming thread): hand
//   the record to `OnTeletextPage(record, length)` of the window the main window keeps; it only
//   copies the page into the store and posts the update message to the window.
// - CMD_TELETEXT_OFF (main window): clear the pointer OnTeletextData reads, `CloseDialog()` (stops
//   teletext on every graph: the filter's stop returns once a callback in flight has ended),
//   then `deleteLater()`. The window itself only posts CMD_TELETEXT_OFF to the main window, when the
//   user closes it (Close, Enter, Escape, the title bar's close, remote OK or Exit).
// - Remote-control commands of layout 4: `OnIRCommand(command)`.
// - The on-screen display: `PrintWindow()` gives the window's page as a picture.
// Before the Qt application object exists, main() calls platform::PrepareBrowser (the window
// uses no pseudo scheme of its own).
//
// Threads: GUI thread, except OnTeletextPage.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"
#include "seams/CommandCodes.h"
#include "teletext/TeletextPage.h"
#include "teletext/VTSearchDlg.h"
#include "teletext/VTStoreAndProcess.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CProgramServices;
namespace platform {
class BrowserView;
}

// Stops teletext on the graph of every picture-in-picture slot of the services' application.
void StopAllTeletext(CProgramServices& services);

class CDVBVideoTextDlg : public QDialog {
 public:
  // Commands of the remote control (layout 4) the window takes.
  enum : UINT {
    CMD_0 = 1000,
    CMD_9 = 1009,
    CMD_MINIMIZEDLG = 1010,
    CMD_OK = 1040,
    CMD_CANCEL = 1041,
    CMD_CLOSE = 1042,
  };
  // wParam of the update message (m_uMsgUpdateTeletext); lParam is a key except for the clock.
  enum : uint64_t { UPDATE_SHOWN_PAGE = 0, UPDATE_CLOCK = 1, UPDATE_PAGE_NUMBER = 2 };
  static constexpr int kClockEveryPages = 20;

  // services: the program's live objects, which outlive the window; frame: the parent window
  // (may be null); title: the station's name (UTF-8). Makes the search window, hidden.
  CDVBVideoTextDlg(CProgramServices& services, QWidget* frame, const char* title);
  // Stops teletext and removes the shown page's file when CloseDialog did not run.
  ~CDVBVideoTextDlg() override;

  // Builds the window (hidden). No page is loaded: the first comes with page 100 or when the
  // user asks for one.
  BOOL Create();

  // Streaming thread of the teletext filter: stores the page and posts what changed.
  void OnTeletextPage(const BYTE* record, WORD length);
  // Teletext starts on the service of the key: when it is another one, the pages of the old one
  // go and the start page shows. The same service again (tuned anew) keeps its pages. Services
  // are told apart by their key: two of the same name are two services. The station's name is
  // taken either way; the first service given to a new window is taken as it is.
  void OnServiceChange(const char* key, const char* title);
  void OnIRCommand(UINT command);
  // Stops teletext, closes the search window and the window; the object stays for its owner.
  void CloseDialog();
  // The window is closing (its close was asked for): the keys are the main window's again.
  bool IsClosing() const { return m_bClosing || m_bDestroyed; }
  // The registered update message (any other message is ignored); returns 0.
  int64_t WindowProc(UINT message, uint64_t wParam, int64_t lParam);
  // The shown page as a picture for the on-screen display.
  QImage PrintWindow();

  // The page file of a key in this window's teletext folder.
  std::string PageFile(TeletextPageKey key) const;

  // For the main window and tests.
  platform::BrowserView* Browser() const { return m_pBrowser; }
  CVTStoreAndProcess& Store() { return m_Store; }
  CVTSearchDlg* SearchDlg() const { return m_pSearchDlg; }
  TeletextPageKey GetShownKey() const { return m_ShownKey.load(); }
  const std::string& GetStation() const { return m_strStation; }
  const std::string& GetFolder() const { return m_strFolder; }
  QWidget* Control(UINT id) const { return m_controls.Find(id); }
  // Runs a button of the window as a click would (its control id).
  void Click(UINT id);

 protected:
  // Close, Enter, Escape and the title bar ask the main window to close the window.
  void accept() override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildControls();
  // Registers the form's button under the id and runs the handler on its clicks.
  QPushButton* AddButton(UINT id, QPushButton* button, std::function<void()> handler);
  void InjectPageScript();
  void CancelAction();
  // Control values to the members and back.
  void ReadControls();
  void WriteControls();
  TeletextPageKey PageKeyOfText() const;
  void Navigate(TeletextPageKey key);

  void OnPage();
  void OnSubpage();
  void OnPageStep(int step);
  void OnSubpageStep(int step);
  void OnPage100();
  void OnReveal();
  void OnPageAction(void (CDVBVideoTextDlg::*action)());
  void CopyPage();
  void SavePage();
  void PrintPage();
  void OnSaveAll();
  void OnSearch();
  void FillSubpageList(TeletextPageKey key);
  void SelectSubpage(WORD code);

  // Browser events.
  void OnBeforeNavigate2(const std::string& url, BOOL* cancel);
  void OnNavigateComplete2(const std::string& url);
  void OnCommandStateChange(int command, BOOL enable);
  void DestroyWindow();

  QLabel* m_pDigits = nullptr;
  QComboBox* m_pSubpages = nullptr;
  platform::BrowserView* m_pBrowser = nullptr;
  QCheckBox* m_pReveal = nullptr;
  QCheckBox* m_pHold = nullptr;
  QLineEdit* m_pPageText = nullptr;
  QLabel* m_pLastPage = nullptr;
  QLabel* m_pClock = nullptr;
  QLabel* m_pIcon = nullptr;
  QPushButton* m_pForward = nullptr;
  QPushButton* m_pBack = nullptr;

  BOOL m_bReveal = FALSE;
  BOOL m_bHold = FALSE;
  std::string m_strPageText = "100";
  std::string m_strDigitEntry;           // remote-control digits typed so far
  std::string m_strShownPageText = "0";  // page text of the last completed navigation

  CProgramServices& m_services;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
  CVTStoreAndProcess m_Store;
  std::atomic<TeletextPageKey> m_ShownKey{kTeletextStartKey};
  // The page shown or being loaded; new versions of its number follow it. A load takes its
  // time, and versions of the page left meanwhile must not take the window back there.
  std::atomic<TeletextPageKey> m_WantedKey{kTeletextStartKey};
  std::string m_strFolder;  // the teletext folder, ending in "/"
  QPointer<CVTSearchDlg> m_pSearchDlg;
  std::string m_strStation;
  std::string m_strServiceKey;  // the service whose pages the store holds; empty at first
  bool m_bDestroyed = false;
  bool m_bClosing = false;

  // Pages stored by all windows, for the clock message every kClockEveryPages pages.
  static std::atomic<BYTE> m_nPageCount;
};
