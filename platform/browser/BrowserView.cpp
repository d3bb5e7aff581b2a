/*
 * Wraps a Qt WebEngine view and its page as a widget that dialogs steer through callbacks.
 * Navigate starts a load; the page first asks OnNavigation, which consults the owner's handler and
 * may refuse, and the view's signals then move the ready state on and report the address and the
 * back and forward states. Scripts, saving and printing are handed to WebEngine and finish after
 * the call has returned. A running print is the one thing that outlasts the widget: the destructor
 * then detaches the view with its page and leaves them to delete themselves when the print ends.
 */
#include "platform/browser/BrowserView.h"

#include <QFileDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <strings.h>

#include <cstdio>
#include <utility>

#include "platform/browser/BrowserPage_p.h"
#include "platform/browser/PseudoSchemes_p.h"
#include "platform/trace/Trace.h"

namespace platform {
namespace {

bool IsScriptLanguage(const char* language) {
  return !language || strcasecmp(language, "JScript") == 0 ||
         strcasecmp(language, "JavaScript") == 0;
}

// "Name: value" lines into the request.
void AddHeaders(QWebEngineHttpRequest& request, const std::string& headers) {
  const QList<QByteArray> lines = QByteArray::fromStdString(headers).split('\n');
  for (const QByteArray& raw : lines) {
    QByteArray line = raw.trimmed();
    int colon = line.indexOf(':');
    // Skips lines without a colon or without a name before it. Only the first colon splits, so
    // "X-Time: 10:30" gives the name "X-Time" and the value "10:30".
    if (colon <= 0) continue;
    request.setHeader(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
  }
}

QUrl ToUrl(const std::string& text) {
  QString s = QString::fromStdString(text);
  QUrl url(s);
  // A path such as "/data/HTML/page.html" has no scheme; Windows-style drive letters do not
  // occur here.
  if (url.scheme().isEmpty()) return QUrl::fromLocalFile(s);
  return url;
}

}  // namespace

BrowserPage::BrowserPage(BrowserView* owner, QObject* parent)
    : QWebEnginePage(parent), m_pOwner(owner) {}

// The page of a destroyed control can live on until its print ends; without an owner to ask, it
// refuses every navigation.
bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  if (!m_pOwner) return false;
  const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
  return m_pOwner->OnNavigation(text, IsPseudoScheme(url.scheme().toStdString()));
}

BrowserView::BrowserView(QWidget* parent) : QWidget(parent) {
  m_pView = new QWebEngineView(this);
  // The page is a child of the view, so OutliveThePrint keeps both by detaching the view alone.
  m_pPage = new BrowserPage(this, m_pView);
  InstallDenyingHandlers(m_pPage->profile());
  m_pView->setPage(m_pPage);
  m_pView->setContextMenuPolicy(Qt::NoContextMenu);
  setFocusProxy(m_pView);  // the control's focus is the page's, which its actions act on
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_pView);
  // Loads the page starts itself, such as a followed link, do not pass through Navigate, so the
  // state is reset here too.
  connect(m_pView, &QWebEngineView::loadStarted, this,
          [this] { m_nReadyState = kReadyStateLoading; });
  connect(m_pView, &QWebEngineView::loadFinished, this, [this](bool ok) { OnLoadFinished(ok); });
  // The address can change without a load finishing, for example on a jump within the page.
  // ReportCommandState passes on differences only, so being called from both signals causes no
  // double reports.
  connect(m_pView, &QWebEngineView::urlChanged, this, [this] { ReportCommandState(); });
  connect(m_pView, &QWebEngineView::printFinished, this, [this](bool ok) {
    // The callback is taken out and the printing state cleared before it runs, so a Print made
    // from inside it keeps its own callback. A moved-from std::function has no defined content,
    // hence the explicit null.
    std::function<void(bool)> done = std::move(m_onPrinted);
    m_onPrinted = nullptr;
    m_bPrinting = false;
    if (!ok) TraceError("BrowserView: the page could not be printed");
    if (done) done(ok);
    m_printer.reset();
  });
}

// The page goes with the view, its child; the handlers must not be called while they go.
BrowserView::~BrowserView() {
  m_onBeforeNavigate = nullptr;
  m_onNavigateComplete = nullptr;
  m_onCommandState = nullptr;
  if (m_bPrinting) {
    OutliveThePrint();
  } else {
    m_onPrinted = nullptr;
  }
}

// WebEngine paints a print on its printer in a thread of its own, until the web view reports the
// end: the web view, the printer of PrintPage and the print's `done` stay until then, without
// this control. A printer freed while it is painted on crashes the program.
void BrowserView::OutliveThePrint() {
  // The view must lose every tie to this control before the destructor returns: the page's owner
  // pointer, the connections whose lambdas use this, and the parent link.
  QWebEngineView* view = std::exchange(m_pView, nullptr);
  m_pPage->Orphan();
  QObject::disconnect(view, nullptr, this, nullptr);
  view->hide();
  // As a child, the view would be deleted by the QWidget destructor in the middle of the print.
  view->setParent(nullptr);
  // Holds the printer of PrintPage; it is null when the caller of Print owns the printer.
  std::shared_ptr<QPrinter> printer(std::move(m_printer));
  connect(view, &QWebEngineView::printFinished, view,
          [view, printer, done = std::move(m_onPrinted)](bool ok) {
            if (!ok) TraceError("BrowserView: the page could not be printed");
            if (done) done(ok);
            view->deleteLater();  // the printer goes with the connection, after the view
          });
}

void BrowserView::SetBeforeNavigate(BeforeNavigateHandler handler) {
  m_onBeforeNavigate = std::move(handler);
}

// The handler is asked about pseudo addresses too, since that is how a page's commands reach the
// owner. For "tcam:3" it receives the text, and the navigation is then refused even if the handler
// left cancel at FALSE.
bool BrowserView::OnNavigation(const std::string& url, bool pseudo) {
  BOOL cancel = FALSE;
  if (m_onBeforeNavigate) m_onBeforeNavigate(url, &cancel);
  if (pseudo) cancel = TRUE;
  // Remembered for OnLoadFinished, which would otherwise trace the refused navigation as a failed
  // load.
  m_bRefusedLoad = cancel != FALSE;
  return !cancel;
}

void BrowserView::OnLoadFinished(bool ok) {
  // A refused navigation ends its load attempt with a failure, but the page stays as it was.
  if (!ok && !m_bRefusedLoad)
    TraceError("BrowserView: cannot load %s",
               m_pView->url().toString().toStdString().c_str());
  m_bRefusedLoad = false;
  // Set after a failed or refused load as well, so a dialog waiting for this state does not wait
  // forever. The navigate-complete handler hears of successful loads only.
  m_nReadyState = kReadyStateComplete;
  ReportCommandState();
  if (ok && m_onNavigateComplete)
    m_onNavigateComplete(m_pView->url().toString(QUrl::FullyEncoded).toStdString());
}

void BrowserView::ReportCommandState() {
  const BOOL back = CanGoBack(), forward = CanGoForward();
  const bool backChanged = back != m_bCanGoBack, forwardChanged = forward != m_bCanGoForward;
  // The new states are stored before the handler runs and even when there is none, so a handler
  // set later is told of later changes only.
  m_bCanGoBack = back;
  m_bCanGoForward = forward;
  if (!m_onCommandState) return;
  if (forwardChanged) m_onCommandState(kCommandForward, forward);
  if (backChanged) m_onCommandState(kCommandBack, back);
}

namespace {

// A JavaScript string literal of the text.
std::string ScriptString(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // A quote or backslash gets a backslash in front; line breaks, which would end the literal
    // early, and '<' become hex escapes. So a'b<c turns into 'a\'b\x3cc'.
    if (c == '\'' || c == '\\') out += '\\';
    if (c == '\n' || c == '\r' || c == '<') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(static_cast<unsigned char>(c)));
      out += escaped;
      continue;
    }
    out += c;
  }
  return out + "'";
}

}  // namespace

std::string PageFontScript(const std::vector<PageFont>& fonts) {
  // Added through the font API, which a document has from its creation on, before any element.
  std::string script =
      "(function(){function b(s){var t=atob(s),a=new Uint8Array(t.length);"
      "for(var i=0;i<t.length;++i)a[i]=t.charCodeAt(i);return a.buffer;}";
  for (const PageFont& f : fonts) {
    // Base64 contains no quote or backslash, so the data needs no escaping, while the family name
    // goes through ScriptString.
    const std::string data = QByteArray::fromStdString(f.data).toBase64().toStdString();
    script += "document.fonts.add(new FontFace(" + ScriptString(f.family) + ",b('" + data +
              "'),{weight:'" + std::to_string(f.weight) + "',style:'" +
              (f.italic ? "italic" : "normal") + "'}));";
  }
  return script + "})();";
}

void AddPageFonts(const std::vector<PageFont>& fonts) {
  // An empty list changes nothing: faces from an earlier call stay.
  if (fonts.empty()) return;
  // BrowserPage is built without a profile of its own and so uses the default one, which is why
  // scripts added here reach every control.
  QWebEngineScriptCollection* scripts = QWebEngineProfile::defaultProfile()->scripts();
  // A later call replaces the faces: each page decodes them once.
  const QString name = "lumivox-page-fonts";
  for (const QWebEngineScript& old : scripts->find(name)) scripts->remove(old);
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(QString::fromStdString(PageFontScript(fonts)));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // This world is separate from the page's own script variables but shares its document, which is
  // all that adding fonts needs.
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setRunsOnSubFrames(true);
  scripts->insert(script);
}

void BrowserView::AddUserScript(const std::string& name, const std::string& source) {
  QWebEngineScript script;
  script.setName(QString::fromStdString(name));
  script.setSourceCode(QString::fromStdString(source));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // Runs among the page's own scripts, so it can define or replace what they use. It goes into
  // this page's collection and leaves other controls alone.
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(true);
  m_pPage->scripts().insert(script);
}

void BrowserView::SetDefaultTextEncoding(const std::string& encoding) {
  m_pPage->settings()->setDefaultTextEncoding(QString::fromStdString(encoding));
}

void BrowserView::SetNavigateComplete(NavigateCompleteHandler handler) {
  m_onNavigateComplete = std::move(handler);
}

void BrowserView::SetCommandStateChange(CommandStateHandler handler) {
  m_onCommandState = std::move(handler);
}

BOOL BrowserView::CanGoBack() const { return m_pPage->history()->canGoBack() ? TRUE : FALSE; }

BOOL BrowserView::CanGoForward() const {
  return m_pPage->history()->canGoForward() ? TRUE : FALSE;
}

void BrowserView::GoBack() { m_pView->back(); }

void BrowserView::GoForward() { m_pView->forward(); }

void BrowserView::Stop() { m_pView->stop(); }

void BrowserView::CopyPage() {
  // Copy works on the selection, so the order matters; whatever the user had selected before is no
  // longer selected afterwards.
  m_pPage->triggerAction(QWebEnginePage::SelectAll);
  m_pPage->triggerAction(QWebEnginePage::Copy);
  m_pPage->triggerAction(QWebEnginePage::Unselect);
}

BOOL BrowserView::SaveAs(QWidget* parent) {
  const QString path = QFileDialog::getSaveFileName(parent, QString(), QString(),
                                                    "HTML (*.htm *.html)");
  if (path.isEmpty()) return FALSE;
  SavePage(path.toStdString());
  return TRUE;
}

void BrowserView::SavePage(const std::string& path) {
  m_pPage->save(QString::fromStdString(path), QWebEngineDownloadRequest::SingleHtmlSaveFormat);
}

BOOL BrowserView::PrintPage(QWidget* parent) {
  if (m_printer) return FALSE;  // one print at a time
  auto printer = std::make_unique<QPrinter>();
  QPrintDialog dialog(printer.get(), parent);
  // The dialog works on a local printer, so cancelling frees it and leaves m_printer null, and the
  // next call is not turned away.
  if (dialog.exec() != QDialog::Accepted) return FALSE;
  m_printer = std::move(printer);
  Print(m_printer.get(), nullptr);
  return TRUE;
}

void BrowserView::Print(QPrinter* printer, std::function<void(bool)> done) {
  m_onPrinted = std::move(done);
  // Set before the print starts, because the destructor decides by this flag whether the view must
  // outlive the control.
  m_bPrinting = true;
  m_pView->print(printer);
}

QImage BrowserView::GrabPage() { return m_pView->grab().toImage(); }

BOOL BrowserView::ExecScript(const char* script, const char* language) {
  if (!script || !IsScriptLanguage(language)) return FALSE;
  // Refused only before the first load begins; a page still loading accepts scripts. TRUE means
  // the script was handed over, not that it has run or succeeded.
  if (m_nReadyState == kReadyStateUninitialized) return FALSE;
  m_pPage->runJavaScript(QString::fromUtf8(script));
  return TRUE;
}

void BrowserView::EvaluateScript(const std::string& script,
                                 std::function<void(const std::string&)> done) {
  // The result arrives later, perhaps after this control is gone; the QPointer is null by then and
  // the callback is skipped.
  QPointer<BrowserView> self(this);
  m_pPage->runJavaScript(QString::fromStdString(script),
                         [self, done = std::move(done)](const QVariant& result) {
                           if (self && done) done(result.toString().toStdString());
                         });
}

void BrowserView::Navigate(const std::string& url, DWORD, const std::string&,
                           const std::string& postData, const std::string& headers) {
  QWebEngineHttpRequest request(ToUrl(url));
  if (!postData.empty()) {
    request.setMethod(QWebEngineHttpRequest::Post);
    request.setPostData(QByteArray::fromStdString(postData));
  }
  AddHeaders(request, headers);
  // Set at once instead of waiting for loadStarted, so a caller that polls right after Navigate
  // does not see the previous page's complete state.
  m_nReadyState = kReadyStateLoading;
  m_pView->load(request);
}

}  // namespace platform
