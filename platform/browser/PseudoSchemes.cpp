// The pseudo schemes of the pages and the handler that denies every request to them.
#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/browser/BrowserView.h"
#include "platform/browser/PseudoSchemes_p.h"
#include "platform/trace/Trace.h"

namespace platform {
namespace {

std::mutex g_lock;
std::vector<std::string> g_schemes;  // written once before the application object

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsPlainScheme(const std::string& name) {
  return !name.empty() && name.size() <= 32 &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Requests that get past the navigation check (a sub-resource, an image) load nothing.
class DenyingSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
  }
};

}  // namespace

bool PrepareBrowser(const std::vector<std::string>& pseudoSchemes) {
  if (QCoreApplication::instance()) {
    TraceErr("PrepareBrowser: called after the application object was made");
    return false;
  }
  for (const auto& scheme : pseudoSchemes) {
    if (!IsPlainScheme(scheme)) {
      TraceErr("PrepareBrowser: \"%.40s\" is no plain scheme name", scheme.c_str());
      return false;
    }
  }
  std::lock_guard<std::mutex> guard(g_lock);
  for (const auto& scheme : pseudoSchemes) {
    if (std::find(g_schemes.begin(), g_schemes.end(), scheme) != g_schemes.end()) continue;
    QWebEngineUrlScheme entry(QByteArray::fromStdString(scheme));
    entry.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    entry.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(entry);
    g_schemes.push_back(scheme);
  }
  // WebEngine shares its contexts with the widgets; this must be said before the application.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  return true;
}

bool IsPseudoScheme(const std::string& scheme) {
  std::string lower = Lower(scheme);
  std::lock_guard<std::mutex> guard(g_lock);
  return std::find(g_schemes.begin(), g_schemes.end(), lower) != g_schemes.end();
}

void InstallDenyingHandlers(QWebEngineProfile* profile) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (const auto& scheme : g_schemes) {
    QByteArray name = QByteArray::fromStdString(scheme);
    if (profile->urlSchemeHandler(name)) continue;
    // Owned by the application, so it outlives every page of the profile.
    profile->installUrlSchemeHandler(name,
                                     new DenyingSchemeHandler(QCoreApplication::instance()));
  }
}

}  // namespace platform
