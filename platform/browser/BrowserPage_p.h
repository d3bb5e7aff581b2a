// The WebEngine page behind a BrowserView: hands each navigation request to the view.
#pragma once

#include <QWebEnginePage>

namespace platform {

class BrowserView;

class BrowserPage : public QWebEnginePage {
 public:
  BrowserPage(BrowserView* owner, QObject* parent);
  // The owner goes: every navigation is refused from now on.
  void Orphan() { m_pOwner = nullptr; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

 private:
  BrowserView* m_pOwner;
};

}  // namespace platform
