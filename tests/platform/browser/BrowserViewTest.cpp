// The browser control on Qt WebEngine (offscreen): loading and ready state, scripts, and the
// pseudo addresses of the pages, which reach the owner and never load.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPrinter>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <fstream>
#include <iterator>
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

// Runs during static initialization, before main starts the tests, and after the refused call
// above because both stand in one file in this order. GoogleTest takes ownership of the
// environment and deletes it; the pointer is not used again.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new QtBrowserEnvironment({"tcam", "tcen"}));

// The title is the file name, so a test can tell from document.title which page is showing. The
// stream is a temporary and closes at the end of its statement, so the file is complete when the
// path is returned. The page names no encoding, which the Latin-1 test needs.
std::string WritePage(const std::string& name, const std::string& body) {
  std::string path = platform::JoinPath(platform::Root(), name);
  std::ofstream(path) << "<!DOCTYPE html><html><head><title>" << name << "</title></head><body>"
                      << body << "</body></html>";
  return path;
}

// A printer that writes a PDF file, made as the print dialog of the program makes its own.
std::unique_ptr<QPrinter> PdfPrinter(const std::string& path) {
  auto printer = std::make_unique<QPrinter>();
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(path));
  return printer;
}

// Waits for the print's end (`result` set by its `done`). A printer still painted on cannot be
// freed: after a failed wait it is left to the print.
bool WaitForPrint(std::unique_ptr<QPrinter>& printer, const int& result) {
  // Callers start result at -1 and their callback sets 0 or 1, so any value from 0 up means the
  // print has ended, whether well or not.
  if (ProcessUntil([&] { return result >= 0; })) return true;
  (void)printer.release();
  return false;
}

// Gives each test a fresh view and plays its owner: the handler records the address of each
// navigation it is asked about in m_asked, and m_cancelOthers decides whether to stop it. Load and
// Value turn the asynchronous view into plain calls by running the event loop until the answer is
// there.
class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    m_view = std::make_unique<BrowserView>();
    m_view->resize(320, 200);
    m_view->show();
    m_view->SetBeforeNavigate([this](const std::string& url, BOOL* cancel) {
      m_asked.push_back(url);
      // With m_cancelOthers set, every address is cancelled. Otherwise "tcam:" is explicitly
      // allowed, which lets a test show that the view refuses it all the same, and for other
      // addresses the flag keeps the value it came with.
      if (m_cancelOthers || url.rfind("tcam:", 0) == 0) *cancel = m_cancelOthers;
    });
  }

  // An ASSERT leaves just this function, not the test that called it. For a second Load in one
  // test, the wait relies on Navigate leaving the complete state at once; otherwise it would end
  // while the old page is still showing.
  void Load(const std::string& path) {
    m_view->Navigate(path, 0, "", "", "");
    ASSERT_TRUE(ProcessUntil([&] {
      return m_view->GetReadyState() == BrowserView::kReadyStateComplete;
    }));
  }

  // The result comes through a callback, so the event loop has to turn before it can be returned.
  // Without an answer within ten seconds the value is an empty string.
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
  // No language name or "JScript" runs the script; another language or a missing script is
  // refused.
  EXPECT_FALSE(m_view->ExecScript("x", "VBScript"));
  EXPECT_FALSE(m_view->ExecScript(nullptr, nullptr));
  // The second script appends to what the first one set, so this text appears only if both ran,
  // and in the order of the calls.
  EXPECT_EQ(Value("document.getElementById('p').textContent"), "one two");  // in order
}

TEST_F(Browser, PseudoAddressesReachTheOwnerAndNeverLoad) {
  Load(WritePage("page.html", "<a id='a' href='tcam:3'>choice</a>"));
  // Drops the address of the page load itself, so that the list holds just the three pseudo
  // addresses.
  m_asked.clear();
  Value("document.getElementById('a').click()");
  Value("window.location.href = 'tcen:' + encodeURIComponent('1 2&\\u00e4')");
  Value("window.location.href = 'TCAM:7'");
  ASSERT_TRUE(ProcessUntil([&] { return m_asked.size() >= 3; }));
  // The address arrives as the page encoded it, so the owner has to decode it: the space is %20,
  // the & is %26, and the ä is %C3%A4, its two UTF-8 bytes. The scheme arrives in lower case even
  // though the page wrote TCAM.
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
  // The title starts as "image.html" and either outcome changes it, so a pseudo address that did
  // load would show as "loaded" and let the wait run out.
  EXPECT_TRUE(ProcessUntil([&] { return Value("document.title") == "refused"; }));
}

TEST_F(Browser, TheOwnerDecidesAboutOrdinaryAddresses) {
  std::string second = WritePage("second.html", "");
  Load(WritePage("start.html", ""));
  m_cancelOthers = true;
  Value("window.location.href = 'second.html'");
  // Loading start.html accounts for the first address; the second is the move the script asked
  // for. Waiting for it proves that the owner was asked before the title is checked.
  ASSERT_TRUE(ProcessUntil([&] { return m_asked.size() >= 2; }));
  EXPECT_EQ(Value("document.title"), "start.html");
  // The same page loads once the owner allows it, so it was the owner's answer that kept it out
  // before.
  m_cancelOthers = false;
  Load(second);
  EXPECT_EQ(Value("document.title"), "second.html");
}

}  // namespace

namespace {

// A file that does not exist yet gives an empty string, so a test can call this repeatedly while a
// save is still going on.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

// Scripts run in the order they were added, since the second appends to the first one's value. The
// page's own script copies that value while the page is being read, so it would see nothing if
// they ran later. The second page again gives "one two", as each page starts with a new window
// object.
TEST_F(Browser, UserScriptsRunInEveryPageBeforeItsOwn) {
  m_view->AddUserScript("first", "window.injected = 'one';");
  m_view->AddUserScript("second", "window.injected += ' two';");
  const std::string page = "<script>document.title = window.injected;</script>";
  Load(WritePage("a.html", page));
  EXPECT_EQ(Value("document.title"), "one two");
  Load(WritePage("b.html", page));
  EXPECT_EQ(Value("document.title"), "one two");
}

TEST_F(Browser, Latin1PagesThatNameNoEncoding) {
  m_view->SetDefaultTextEncoding("ISO-8859-1");
  // FC and DF are ü and ß in Latin-1 but not valid UTF-8. The literal is split because the e after
  // \xDF would count as a hex digit. The script's result comes back as UTF-8, hence C3 BC and C3
  // 9F below.
  Load(WritePage("latin.html", "<p id='p'>Gr\xFC\xDF" "e</p>"));
  EXPECT_EQ(Value("document.characterSet"), "windows-1252");  // the web's name of Latin-1
  EXPECT_EQ(Value("document.getElementById('p').textContent"), "Gr\xC3\xBC\xC3\x9F" "e");
}

TEST_F(Browser, BackAndForwardWithTheirState) {
  std::vector<std::pair<int, BOOL>> states;
  std::vector<std::string> loaded;
  m_view->SetCommandStateChange([&](int command, BOOL on) { states.push_back({command, on}); });
  m_view->SetNavigateComplete([&](const std::string& url) { loaded.push_back(url); });
  Load(WritePage("one.html", ""));
  EXPECT_TRUE(states.empty());  // both stay disabled
  Load(WritePage("two words.html", ""));
  ASSERT_TRUE(ProcessUntil([&] { return m_view->CanGoBack(); }));
  EXPECT_EQ(states, (std::vector<std::pair<int, BOOL>>{{BrowserView::kCommandBack, TRUE}}));
  ASSERT_EQ(loaded.size(), 2u);
  // The completed address is percent-encoded, so the space of the file name is %20; the 16
  // characters compared are the length of "two%20words.html".
  EXPECT_EQ(loaded[1].substr(loaded[1].size() - 16), "two%20words.html");
  states.clear();
  m_view->GoBack();
  ASSERT_TRUE(ProcessUntil([&] { return Value("document.title") == "one.html"; }));
  // Going back changes both commands, and the title can change before both notices are in, so this
  // waits for the pair. The list was cleared before the step, so the earlier notice does not
  // count.
  ASSERT_TRUE(ProcessUntil([&] { return states.size() == 2; }));
  EXPECT_TRUE(m_view->CanGoForward());
  EXPECT_FALSE(m_view->CanGoBack());
  EXPECT_EQ(states, (std::vector<std::pair<int, BOOL>>{{BrowserView::kCommandForward, TRUE},
                                                      {BrowserView::kCommandBack, FALSE}}));
  m_view->GoForward();
  EXPECT_TRUE(ProcessUntil([&] { return Value("document.title") == "two words.html"; }));
}

TEST_F(Browser, CopySaveAndPrintThePage) {
  Load(WritePage("text.html", "<p>Teletext page</p>"));
  m_view->activateWindow();
  // An empty clipboard makes sure that the text found below comes from this copy.
  QApplication::clipboard()->clear();
  m_view->CopyPage();
  EXPECT_TRUE(
      ProcessUntil([] { return QApplication::clipboard()->text().contains("Teletext page"); }));
  // Copying the page must not leave its text selected in the view.
  EXPECT_EQ(Value("window.getSelection().toString()"), "");

  const std::string saved = platform::JoinPath(platform::Root(), "saved.htm");
  // Saving finishes later, so the test waits for the page's text to be in the file, not just for
  // the file to exist.
  m_view->SavePage(saved);
  EXPECT_TRUE(
      ProcessUntil([&] { return ReadFile(saved).find("Teletext page") != std::string::npos; }));

  // Printed as the program's print dialog sets its printer up.
  const std::string pdf = platform::JoinPath(platform::Root(), "printed.pdf");
  auto printer = PdfPrinter(pdf);
  int result = -1;
  // Print returns before the work is done. The printer has to live until the callback runs, so the
  // test keeps it and waits.
  m_view->Print(printer.get(), [&](bool ok) { result = ok ? 1 : 0; });
  ASSERT_TRUE(WaitForPrint(printer, result));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReadFile(pdf).substr(0, 4), "%PDF");

  const QImage shown = m_view->GrabPage();
  EXPECT_EQ(shown.size(), m_view->size());
}

// The window with the page closes while its print goes on: the print ends and says so.
TEST_F(Browser, APrintGoesOnWhenItsViewIsDestroyed) {
  Load(WritePage("closed.html", "<p>Page of a closed window</p>"));
  const std::string pdf = platform::JoinPath(platform::Root(), "closed.pdf");
  auto printer = PdfPrinter(pdf);
  int result = -1;
  m_view->Print(printer.get(), [&](bool ok) { result = ok ? 1 : 0; });
  // Destroys the view right after the print was started. The callback uses just the test's own
  // variables, so it can still run, and it must report success, not merely an end.
  m_view.reset();
  ASSERT_TRUE(WaitForPrint(printer, result));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReadFile(pdf).substr(0, 4), "%PDF");
}

namespace {

TEST_F(Browser, ProgramFontsReachEveryPage) {
  std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  // The test needs a real font file, since the page has to take it in as a usable face; without
  // one it is skipped and does not fail.
  if (!file) GTEST_SKIP() << "no DejaVu Sans to stand in for the program's fonts";
  platform::PageFont font{"Lumivox Page Face", 700, false,
                          std::string(std::istreambuf_iterator<char>(file), {})};
  platform::AddPageFonts({font});
  m_view = std::make_unique<BrowserView>();  // pages made from now on get the fonts
  m_view->show();
  Load(WritePage("fonts.html", "<p style=\"font-family:'Lumivox Page Face'\">Text</p>"));
  const std::string faces =
      Value("Array.from(document.fonts).map(f => f.family + '/' + f.weight).join(',')");
  EXPECT_NE(faces.find("Lumivox Page Face/700"), std::string::npos) << faces;
  // A family name cannot end the script's string.
  const std::string script = platform::PageFontScript({{"A'B\\</script>", 400, true, "x"}});
  // The quote becomes \', the backslash becomes \\, and < becomes \x3c, so the name can neither
  // close the string literal nor form a closing script tag.
  EXPECT_NE(script.find("new FontFace('A\\'B\\\\\\x3c/script>'"), std::string::npos)
      << script;
  EXPECT_NE(script.find("style:'italic'"), std::string::npos);
}

// The fonts sit in one script of a fixed name in the default profile, which the whole process
// shares. Adding fonts again must replace that script; a second one beside it would bring the old
// fonts back. The data here is no real font, as just the script's text is examined.
TEST_F(Browser, LaterPageFontsReplaceEarlierOnes) {
  platform::AddPageFonts({{"Lumivox Face A", 400, false, "a"}});
  platform::AddPageFonts({{"Lumivox Face B", 400, false, "b"}});
  const QList<QWebEngineScript> added =
      QWebEngineProfile::defaultProfile()->scripts()->find("lumivox-page-fonts");
  ASSERT_EQ(added.size(), 1);
  EXPECT_TRUE(added.front().sourceCode().contains("Lumivox Face B"));
  EXPECT_FALSE(added.front().sourceCode().contains("Lumivox Face A"));
}

}  // namespace
