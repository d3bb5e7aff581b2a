// The browser control on Qt WebEngine (offscreen): loading and ready state, scripts, and the
// pseudo addresses of the pages, which reach the owner and never load.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/browser/BrowserView.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "tests/platform/browser/BrowserTestSupport.h"
#include "tests/platform/browser/WebEngineAsanOptions.h"

namespace {

using browser_test::ProcessUntil;
using browser_test::QtBrowserEnvironment;
using platform::BrowserView;

// A name that is no plain scheme is refused before anything is registered.
const bool g_badSchemeRefused = !platform::PrepareBrowser({"tc am"});

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new QtBrowserEnvironment({"tcam", "tcen"}));

std::string WritePage(const std::string& name, const std::string& body) {
  std::string path = platform::JoinPath(platform::Root(), name);
  std::ofstream(path) << "<!DOCTYPE html><html><head><title>" << name << "</title></head><body>"
                      << body << "</body></html>";
  return path;
}

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    m_view = std::make_unique<BrowserView>();
    m_view->resize(320, 200);
    m_view->show();
    m_view->SetBeforeNavigate([this](const std::string& url, BOOL* cancel) {
      m_asked.push_back(url);
      if (m_cancelOthers || url.rfind("tcam:", 0) == 0) *cancel = m_cancelOthers;
    });
  }

  void Load(const std::string& path) {
    m_view->Navigate(path, 0, "", "", "");
    ASSERT_TRUE(ProcessUntil([&] {
      return m_view->GetReadyState() == BrowserView::kReadyStateComplete;
    }));
  }

  std::string Value(const std::string& script) {
    bool done = false;
    std::string value;
    m_view->EvaluateScript(script, [&](const std::string& result) {
      value = result;
      done = true;
    });
    ProcessUntil([&] { return done; }, 10000);
    return value;
  }

  std::unique_ptr<BrowserView> m_view;
  std::vector<std::string> m_asked;
  bool m_cancelOthers = false;
};

TEST_F(Browser, LoadsAPageAndRunsScriptsInIt) {
  EXPECT_TRUE(g_badSchemeRefused);
  EXPECT_FALSE(platform::PrepareBrowser({"tzzz"}));  // too late: the application exists
  EXPECT_EQ(m_view->GetReadyState(), BrowserView::kReadyStateUninitialized);
  EXPECT_FALSE(m_view->ExecScript("document.title = 'x'", nullptr));  // no page yet
  Load(WritePage("first.html", "<p id='p'>text</p>"));
  EXPECT_EQ(Value("document.title"), "first.html");
  EXPECT_TRUE(m_view->ExecScript("document.getElementById('p').textContent = 'one'", nullptr));
  EXPECT_TRUE(m_view->ExecScript("document.getElementById('p').textContent += ' two'", "JScript"));
  EXPECT_FALSE(m_view->ExecScript("x", "VBScript"));
  EXPECT_FALSE(m_view->ExecScript(nullptr, nullptr));
  EXPECT_EQ(Value("document.getElementById('p').textContent"), "one two");  // in order
}

TEST_F(Browser, PseudoAddressesReachTheOwnerAndNeverLoad) {
  Load(WritePage("page.html", "<a id='a' href='tcam:3'>choice</a>"));
  m_asked.clear();
  Value("document.getElementById('a').click()");
  Value("window.location.href = 'tcen:' + encodeURIComponent('1 2&\\u00e4')");
  Value("window.location.href = 'TCAM:7'");
  ASSERT_TRUE(ProcessUntil([&] { return m_asked.size() >= 3; }));
  EXPECT_EQ(m_asked, (std::vector<std::string>{"tcam:3", "tcen:1%202%26%C3%A4", "tcam:7"}));
  // The owner let "tcam:" through, but a pseudo address is refused anyway: the page stays.
  EXPECT_EQ(Value("document.title"), "page.html");
  EXPECT_EQ(m_view->GetReadyState(), BrowserView::kReadyStateComplete);
  EXPECT_TRUE(platform::IsPseudoScheme("TCEN"));
  EXPECT_FALSE(platform::IsPseudoScheme("http"));
}

TEST_F(Browser, PseudoAddressesAsResourcesLoadNothing) {
  Load(WritePage("image.html",
                 "<img src='tcam:1' onerror=\"document.title = 'refused'\" "
                 "onload=\"document.title = 'loaded'\">"));
  EXPECT_TRUE(ProcessUntil([&] { return Value("document.title") == "refused"; }));
}

TEST_F(Browser, TheOwnerDecidesAboutOrdinaryAddresses) {
  std::string second = WritePage("second.html", "");
  Load(WritePage("start.html", ""));
  m_cancelOthers = true;
  Value("window.location.href = 'second.html'");
  ASSERT_TRUE(ProcessUntil([&] { return m_asked.size() >= 2; }));
  EXPECT_EQ(Value("document.title"), "start.html");
  m_cancelOthers = false;
  Load(second);
  EXPECT_EQ(Value("document.title"), "second.html");
}

}  // namespace
