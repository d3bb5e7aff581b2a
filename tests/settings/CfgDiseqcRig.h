// What the settings page tests share: a Qt application and the settings object for each test,
// the English language files, message box questions and beeps answered and recorded instead of
// shown, files written into the test's folder, and a screenshot helper.
#pragma once

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/pages/CfgPrompt.h"
#include "tests/settings/SettingsFixture.h"

namespace settings_test {

// The page's or dialog's control of the id, as the type the test expects.
template <typename T, typename Page>
T* PageControl(const Page& page, UINT id) {
  T* control = dynamic_cast<T*>(page.Controls().Find(id));
  EXPECT_NE(control, nullptr) << id;
  return control;
}

class PageTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    static int argc = 1;
    static char name[] = "settings_pages_test";
    static char* argv[] = {name, nullptr};
    m_qt = std::make_unique<QApplication>(argc, argv);
    ASSERT_TRUE(CreateSettings());
    glbLangMaster.SetStringTable(TelvanaStringTable());
    ASSERT_GE(glbLangMaster.InitWithFolder(LUMIVOX_LANG_DIR, "telvana"), 1);
    SetCfgMessageBoxHook([this](const CfgMessage& message) {
      m_questions.push_back(message.caption + ": " + message.text);
      return m_answerYes ? CFG_IDYES : CFG_IDNO;
    });
    SetCfgBeepHook([this] { ++m_beeps; });
  }

  void TearDown() override {
    SetCfgMessageBoxHook({});
    SetCfgBeepHook({});
    DestroySettings();
    m_qt.reset();
    SettingsTest::TearDown();
  }

  // Writes a file of the test's folder `folder` and returns the folder's path.
  std::string PutFile(const std::string& folder, const std::string& name,
                      const std::string& text) {
    const std::string dir = Folder(folder);
    WriteFile(dir + "/" + name, text);
    return dir;
  }

  static std::string Text(const char* id) { return glbLangMaster.LocalizeString(id); }
  static std::string Question(const char* id) {
    return Text("IDS_MB_TITLE_ATTENTION") + ": " + Text(id);
  }

  // Lays the widget out at its natural size and saves what it shows.
  static void SaveScreenshot(QWidget& widget, const char* path) {
    widget.adjustSize();
    widget.show();
    QApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(path)) << path;
  }

  std::unique_ptr<QApplication> m_qt;
  std::vector<std::string> m_questions;
  bool m_answerYes = true;
  int m_beeps = 0;
};

}  // namespace settings_test
