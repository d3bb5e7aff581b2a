/*
 * Puts a real teletext window between doubles of the main window and the application, and drives
 * it from the test's thread. SetUp must fill the settings before it makes the window, which is
 * given the services and works on the data folder. Records enter through Feed, and results are
 * read back by scripts run in the shown page, with events processed while waiting.
 */
#include "tests/teletext/WindowRig.h"

#include <QDir>
#include <QPainter>
#include <set>
#include <thread>

#include "platform/browser/BrowserView.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "tests/common/Screenshot.h"
#include "platform/messages/MessageNames.h"
#include "settings/BDASettings.h"

namespace teletext_test {

void WindowFixture::SetUp() {
  // The data folder as the program sets it up: the shipped teletext files copied into it.
  const std::string data = platform::JoinPath(platform::Root(), "data") + "/";
  glbSettings->CopyDataFiles(data);
  glbSettings->m_strVideoTextPath = data + "VideoText/";
  glbSettings->m_uMsgUpdateTeletext = platform::RegisterMessageName("BDA_UPDATE_TELETEXT_MSG_T");
  glbSettings->m_uMsgExecCmd = platform::RegisterMessageName("BDA_EXEC_CMD_MSG_T");
  glbSettings->ProgramServices().m_pMainFrame = &m_frame;
  glbSettings->ProgramServices().m_pApp = &m_app;
  // Slot n serves pip n + 1, so the two graphs answer for pips 1 and 3, while 2 and 4 get null.
  m_app.m_slots[0] = &m_graphs[0];
  m_app.m_slots[2] = &m_graphs[1];
  m_dlg =
      std::make_unique<CDVBVideoTextDlg>(glbSettings->ProgramServices(), nullptr, "Orbis Eins");
  ASSERT_TRUE(m_dlg->Create());
  m_dlg->show();
}

void WindowFixture::TearDown() {
  m_dlg.reset();
  glbSettings->ProgramServices().m_pMainFrame = nullptr;
  glbSettings->ProgramServices().m_pApp = nullptr;
}

void WindowFixture::Feed(const std::vector<Record>& records) {
  std::thread filter([&] {
    for (const Record& r : records) m_dlg->OnTeletextPage(r.data(), WORD(r.size()));
  });
  // Joining processes no Qt events, so callers still have to wait for the window to show what was
  // fed.
  filter.join();
}

// The result comes through a callback, so events are processed until it has run; the string is
// empty if it does not come in time.
std::string WindowFixture::PageValue(const std::string& script) {
  bool done = false;
  std::string value;
  m_dlg->Browser()->EvaluateScript(script, [&](const std::string& result) {
    value = result;
    done = true;
  });
  ProcessUntil([&] { return done; }, 10000);
  return value;
}

bool WindowFixture::WaitForTitle(const std::string& title) {
  return ProcessUntil([&] {
    return m_dlg->Browser()->GetReadyState() == platform::BrowserView::kReadyStateComplete &&
           PageValue("document.title") == title;
  });
}

QImage WindowFixture::Screenshot(const std::string& name) {
  // Let the fonts load and the page settle.
  ProcessUntil([&] { return PageValue("document.fonts.status") == "loaded"; }, 10000);
  // The condition is never true, so each round runs to its time limit.
  for (int i = 0; i < 30; ++i) ProcessUntil([] { return false; }, 20);
  QImage image = m_dlg->grab().toImage();
  testing_support::SavePicture(image, image.size(), name);
  return image;
}

}  // namespace teletext_test
