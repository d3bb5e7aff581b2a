#include "platform/browser/BrowserView.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineHttpRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <strings.h>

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

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
  return m_pOwner->OnNavigation(text, IsPseudoScheme(url.scheme().toStdString()));
}

BrowserView::BrowserView(QWidget* parent) : QWidget(parent) {
  m_pView = new QWebEngineView(this);
  m_pPage = new BrowserPage(this, m_pView);
  InstallDenyingHandlers(m_pPage->profile());
  m_pView->setPage(m_pPage);
  m_pView->setContextMenuPolicy(Qt::NoContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_pView);
  connect(m_pView, &QWebEngineView::loadStarted, this,
          [this] { m_nReadyState = kReadyStateLoading; });
  connect(m_pView, &QWebEngineView::loadFinished, this, [this](bool ok) { OnLoadFinished(ok); });
}

// The page goes with the view, its child; the handler must not be called while they go.
BrowserView::~BrowserView() { m_onBeforeNavigate = nullptr; }

void BrowserView::SetBeforeNavigate(BeforeNavigateHandler handler) {
  m_onBeforeNavigate = std::move(handler);
}

bool BrowserView::OnNavigation(const std::string& url, bool pseudo) {
  BOOL cancel = FALSE;
  if (m_onBeforeNavigate) m_onBeforeNavigate(url, &cancel);
  if (pseudo) cancel = TRUE;
  m_bRefusedLoad = cancel != FALSE;
  return !cancel;
}

void BrowserView::OnLoadFinished(bool ok) {
  // A refused navigation ends its load attempt with a failure, but the page stays as it was.
  if (!ok && !m_bRefusedLoad)
    TraceError("BrowserView: cannot load %s",
               m_pView->url().toString().toStdString().c_str());
  m_bRefusedLoad = false;
  m_nReadyState = kReadyStateComplete;
}

BOOL BrowserView::ExecScript(const char* script, const char* language) {
  if (!script || !IsScriptLanguage(language)) return FALSE;
  if (m_nReadyState == kReadyStateUninitialized) return FALSE;
  m_pPage->runJavaScript(QString::fromUtf8(script));
  return TRUE;
}

void BrowserView::EvaluateScript(const std::string& script,
                                 std::function<void(const std::string&)> done) {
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
  m_nReadyState = kReadyStateLoading;
  m_pView->load(request);
}

}  // namespace platform
