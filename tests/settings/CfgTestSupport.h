// What the settings dialog and page tests share: a Qt application, the settings object with
// key tables the test fills, the shipped language files, a channel tree double, message boxes,
// beeps, file choosers and modal dialogs answered and recorded by the test, files written into
// the test's folder, and a screenshot helper that checks the picture.
#pragma once

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "seams/CmdLayout.h"
#include "seams/MainFrameApi.h"
#include "seams/NullSeams.h"
#include "settings/BDASettings.h"
#include "settings/TransTableApi.h"
#include "foundation/ui/CfgPrompt.h"
#include "tests/common/Screenshot.h"
#include "tests/settings/SettingsFixture.h"

namespace cfg_test {

// One translation table double for both kinds; the command layouts are the test's.
class FakeTransTable : public IRemoteTransTable, public IKeyboardTransTable {
 public:
  void CreateCommandLayouts(int) override {}
  BOOL Load(const std::string&) override { return FALSE; }
  void Save(const std::string&) override {}
  void ClearKeyLayouts() override { m_keys.clear(); }
  LayoutMap* GetKeyLayouts() override { return &m_keys; }
  const LayoutMap* GetCommandLayouts() const override { return &m_commands; }
  void InitKeyMapRC(int type) override { m_defaultsBuilt = type; AddKey(1, 0x1234, 133); }
  void InitKeyMap() override { m_defaultsBuilt = -1; AddKey(1, 0x41, 133); }

  // A template entry of a command layout.
  void AddCommand(int layout, WORD command, int group, const std::string& text) {
    auto& l = m_commands[layout];
    if (!l) l = std::make_unique<CCmdLayout>("L" + std::to_string(layout), layout);
    auto entry = std::make_unique<CRCCommando>(DWORD(l->m_mapCommandos.size() + 1), 0, "",
                                               command, "IDS_CC_TVPIC", 0, 0, group);
    entry->m_strText = text;
    l->SetAt(std::move(entry));
  }
  // An assigned key, copied from the command template.
  void AddKey(int layout, DWORD key, WORD command, const std::string& name = "") {
    auto& l = m_keys[layout];
    if (!l) l = std::make_unique<CCmdLayout>("K" + std::to_string(layout), layout);
    auto entry = std::make_unique<CRCCommando>();
    if (const CRCCommando* t = m_commands.count(layout) ? m_commands[layout]->FindCommand(command)
                                                        : nullptr)
      entry->Copy(*t);
    entry->m_wCommand = command;
    entry->m_dwKeyCode = key;
    entry->m_strKeyName = name;
    entry->m_bEnabled = TRUE;
    l->SetAt(std::move(entry));
  }
  // key -> command of one key layout.
  std::map<DWORD, WORD> Keys(int layout) {
    std::map<DWORD, WORD> out;
    if (m_keys.count(layout))
      for (const auto& [key, e] : m_keys[layout]->m_mapCommandos) out[key] = e->m_wCommand;
    return out;
  }

  LayoutMap m_keys;
  LayoutMap m_commands;
  int m_defaultsBuilt = 0;
};

class FakeItem final : public CNullTreeItem {
 public:
  FakeItem(std::string name, std::string key) : m_name(std::move(name)), m_key(std::move(key)) {}
  std::string GetName() const override { return m_name; }
  std::string GetKey() const override { return m_key; }
  int GetEPGFavorite() const override { return m_favorite; }
  void SetEPGFavorite(int flag) override { m_favorite = flag; }
  std::string m_name, m_key;
  int m_favorite = 0;
};

// A channel tree of digital services; files "good*" load, others fail.
class FakeTree : public CNullTreeView {
 public:
  struct List : IChannelList {
    std::string path;
  };
  FakeTree() {
    for (const char* n : {"Alpha", "Beta", "Gamma", "Delta"})
      m_items.push_back(std::make_unique<FakeItem>(n, std::string("KEY_") + n));
  }
  ITreeItem* GetHiddenRoot(int type) override { return type == 1 ? &m_root : nullptr; }
  ITreeItem* FindTreeItemByKey(int, const std::string& key) override {
    for (auto& item : m_items)
      if (item->m_key == key) return item.get();
    return nullptr;
  }
  void MarkEPGFavorites(ITreeItem* node) override {
    if (!node) return;
    for (auto& item : m_items) {
      item->m_favorite = 0;
      for (const auto& key : glbSettings->m_arrEpgFavorites)
        if (key == item->m_key) item->m_favorite = 1;
    }
  }
  BOOL FillListWithItems(ITreeItem* node, std::vector<TreeListRow>& rows,
                         const ListFilter& filter) override {
    if (!node) return FALSE;
    for (auto& item : m_items)
      if (!(filter[18] && item->m_favorite)) rows.push_back({item.get(), item->m_name});
    return TRUE;
  }
  std::unique_ptr<IChannelList> ReadListFile(const std::string& path) override {
    if (path.find("good") == std::string::npos) return nullptr;
    auto list = std::make_unique<List>();
    list->path = path;
    return list;
  }
  void ReplaceTrees(std::unique_ptr<IChannelList> list) override {
    m_loaded = static_cast<List*>(list.get())->path;
  }

  FakeItem m_root{"root", ""};
  std::vector<std::unique_ptr<FakeItem>> m_items;
  std::string m_loaded;
};

// The page's or dialog's control of the id, as the type the test expects.
template <typename T, typename Page>
T* PageControl(const Page& page, UINT id) {
  T* control = dynamic_cast<T*>(page.Controls().Find(id));
  EXPECT_NE(control, nullptr) << id;
  return control;
}

class CfgTest : public settings_test::SettingsTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "settings_tests";
    static char* argv[] = {name, nullptr};
    // One application for the whole process, never destroyed: the web engine cannot start
    // again under a second application object.
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  void SetUp() override {
    SettingsTest::SetUp();
    glbLangMaster.SetStringTable(TelvanaStringTable());
    ASSERT_GE(glbLangMaster.InitWithFolder(LUMIVOX_PROGRAM_DIR, "telvana"), 1);
    CBDASettings::Services services;
    services.remoteTransTable = &m_remote;
    services.keyboardTransTable = &m_keyboard;
    ASSERT_TRUE(CreateSettings(services));
    for (auto* table : {&m_remote, &m_keyboard}) {
      table->AddCommand(1, 133, 4, "Volume up");
      table->AddCommand(1, 134, 4, "Volume down");
      table->AddCommand(1, 1000, 8, "Digit 0");
      table->AddCommand(2, 133, 4, "Volume up");
      table->AddCommand(2, 125, 2, "Seek forward");
    }
    SetCfgMessageBoxHook([this](const CfgMessage& m) {
      m_messages.push_back(m.caption + ": " + m.text);
      return m_answer.value_or(m.buttons == CfgButtons::YesNo ? CFG_IDYES : CFG_IDOK);
    });
    SetCfgBeepHook([this] { ++m_beeps; });
    SetCfgFileHook([this](const CfgFileRequest&) { return m_file; });
  }
  void TearDown() override {
    SetCfgMessageBoxHook({});
    SetCfgBeepHook({});
    SetCfgFileHook({});
    SetCfgDialogHook({});
    DestroySettings();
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
  // A message box's record in m_messages for the question of the id.
  static std::string Question(const char* id) {
    return Text("IDS_MB_TITLE_ATTENTION") + ": " + Text(id);
  }

  // Lays the widget out at its natural size and keeps a picture of it (see tests/common).
  static void SaveScreenshot(QWidget& widget, const std::string& name) {
    widget.adjustSize();
    widget.show();
    QApplication::processEvents();
    testing_support::SaveScreenshot(widget, name);
  }
  // Keeps a picture already taken, which must have the size `size` (see tests/common).
  static void CheckScreenshot(const QImage& picture, const QSize& size, const std::string& name) {
    testing_support::SavePicture(picture, size, name);
  }
  // The number of different colours, counted up to 16.
  static int ColourCount(const QImage& picture) {
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height() && colours.size() < 16; ++y)
      for (int x = 0; x < picture.width() && colours.size() < 16; ++x)
        colours.insert(picture.pixel(x, y));
    return int(colours.size());
  }

  FakeTransTable m_remote;
  FakeTransTable m_keyboard;
  // Every message box shown, as "caption: text".
  std::vector<std::string> m_messages;
  // How the user answers the message boxes; unset: the first button (OK or Yes).
  std::optional<int> m_answer;
  int m_beeps = 0;
  std::string m_file;  // what the file chooser returns
};

}  // namespace cfg_test
