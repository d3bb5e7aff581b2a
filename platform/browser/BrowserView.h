// The web-browser control on Qt WebEngine: loads a page, reports its ready state, runs scripts
// in it, and catches the page's navigations before anything loads. The pages of the CAM, guide
// and teletext dialogs answer through navigations to pseudo addresses ("tcam:3"); those schemes
// are registered once, before the Qt application object exists, and every navigation to them
// is reported to the owner and refused, so none is loaded or handed to the desktop's URL opener.
//
// GUI thread only. Scripts run in the order they were given, after the calls before them.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/WebBrowser2.h"

class QPrinter;
class QWebEngineView;

namespace platform {

// Registers the pseudo schemes (lower case, letters only) and what WebEngine needs before the
// application object. Call it once in main() before the Qt application object is made; FALSE
// (nothing registered) when that object exists already or a name is not a plain scheme.
bool PrepareBrowser(const std::vector<std::string>& pseudoSchemes);
// True when the scheme (any case) was registered as a pseudo scheme.
bool IsPseudoScheme(const std::string& scheme);

// A font the program brings along, for every page of every control: the pages do not see the
// fonts the widgets were given, so each document gets the font's data as a font face.
struct PageFont {
  std::string family;
  int weight = 400;  // CSS weight, 100 .. 900
  bool italic = false;
  std::string data;  // the font file's bytes (TrueType or OpenType)
};
// The script that adds the faces to a document.
std::string PageFontScript(const std::vector<PageFont>& fonts);
// Adds the faces to every document of the controls made from now on, in place of those of an
// earlier call. GUI thread, after the Qt application object exists and before the first control.
void AddPageFonts(const std::vector<PageFont>& fonts);

class BrowserPage;

class BrowserView : public QWidget, public CWebBrowser2 {
 public:
  // Asked before every navigation of the page with the address as the page gave it
  // (percent-encoded); set *cancel to TRUE to refuse it. A pseudo address is refused whatever
  // the handler answers.
  using BeforeNavigateHandler = std::function<void(const std::string& url, BOOL* cancel)>;

  explicit BrowserView(QWidget* parent = nullptr);
  ~BrowserView() override;

  void SetBeforeNavigate(BeforeNavigateHandler handler);

  // CWebBrowser2. The language may be null, "JScript" or "JavaScript" (any case).
  BOOL ExecScript(const char* script, const char* language) override;
  // An address with a scheme, or a local file path. Post data makes it a POST; headers are
  // "Name: value" lines.
  void Navigate(const std::string& url, DWORD flags, const std::string& target,
                const std::string& postData, const std::string& headers) override;
  int GetReadyState() override { return m_nReadyState; }

  // Runs the script and hands its result, as text (empty for undefined), to `done` on the GUI
  // thread; `done` is not called when the control is destroyed first.
  void EvaluateScript(const std::string& script, std::function<void(const std::string&)> done);

  // Runs the script in every document (and frame) the control loads, as soon as the document
  // exists and before the page's own scripts; scripts added later run later.
  void AddUserScript(const std::string& name, const std::string& source);
  // The encoding of pages that name none, such as "ISO-8859-1".
  void SetDefaultTextEncoding(const std::string& encoding);

  // After each load, with the address as loaded (percent-encoded).
  using NavigateCompleteHandler = std::function<void(const std::string& url)>;
  void SetNavigateComplete(NavigateCompleteHandler handler);
  // Whenever going back or forward becomes possible or impossible: command kCommandForward or
  // kCommandBack and its new state. Both start disabled.
  static constexpr int kCommandForward = 1;
  static constexpr int kCommandBack = 2;
  using CommandStateHandler = std::function<void(int command, BOOL enable)>;
  void SetCommandStateChange(CommandStateHandler handler);
  BOOL CanGoBack() const;
  BOOL CanGoForward() const;
  void GoBack();
  void GoForward();
  // Stops loading.
  void Stop();

  // The page's actions: select all, copy, clear the selection.
  void CopyPage();
  // Asks for a file name and saves the page there; FALSE when the user cancelled.
  BOOL SaveAs(QWidget* parent);
  // Saves the page (the document as loaded) into the file; the write happens after return.
  void SavePage(const std::string& path);
  // Asks for a printer and prints the page on it; FALSE when the user cancelled.
  BOOL PrintPage(QWidget* parent);
  // Prints on the printer, which must live until `done` (TRUE on success) was called; a print
  // goes on when the control is destroyed meanwhile, and `done` is still called at its end.
  void Print(QPrinter* printer, std::function<void(bool)> done);

  // The page as shown, e.g. for the on-screen display.
  QImage GrabPage();

 private:
  friend class BrowserPage;
  // From the page: TRUE when the navigation may go ahead.
  bool OnNavigation(const std::string& url, bool pseudo);
  void OnLoadFinished(bool ok);
  void ReportCommandState();
  void OutliveThePrint();

  QWebEngineView* m_pView = nullptr;
  BrowserPage* m_pPage = nullptr;
  BeforeNavigateHandler m_onBeforeNavigate;
  NavigateCompleteHandler m_onNavigateComplete;
  CommandStateHandler m_onCommandState;
  BOOL m_bCanGoBack = FALSE;
  BOOL m_bCanGoForward = FALSE;
  std::unique_ptr<QPrinter> m_printer;  // of PrintPage, until its print has finished
  std::function<void(bool)> m_onPrinted;
  bool m_bPrinting = false;  // from Print until the web view reports the print's end
  int m_nReadyState = kReadyStateUninitialized;
  bool m_bRefusedLoad = false;  // the last navigation was refused: its load end is no error
};

}  // namespace platform
