// What the load does with stored values out of range, the current slot's service, the guide
// favourites, the job account, the key maps and the screen saver.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/system/Registry.h"
#include "settings/BDASettings.h"
#include "settings/ScreenSaverControl.h"
#include "settings/TransTableApi.h"
#include "tests/settings/SettingsFixture.h"

namespace {

using settings_test::kProduct;
using settings_test::SettingsTest;
using testing_support::TraceCapture;
using S = CBDASettings;

// Writes values into the current user's registry tree, loads a new settings object from it, and
// compares members, trace lines and calls on fakes with what the rules demand; the save tests go
// the other way and read the tree back. LoadGlobal covers the product's own section and Load the
// sections of one receiver, so the key a test writes must match the load it runs. The key tables
// and the screen saver are fakes handed to the constructor, and they must outlive the settings
// that call them.
constexpr const char* kReceiver = ".Default";

// Turns a section into its full key: "" gives SOFTWARE\Korvalen\Lumivox\Settings, and
// "Settings\Layout" gives SOFTWARE\Korvalen\Lumivox\.Default\Settings\Layout.
std::string SectionKey(const char* section) {
  return *section ? settings_test::ReceiverKey(kReceiver, section)
                  : std::string(kProduct) + "\\Settings";
}

struct RuleCase {
  const char* section;  // "" for the global section
  const char* name;
  int stored;
  // A pointer to a data member, so the table can name the option to check and one loop can serve
  // all rows. Only options of this wrapper type fit.
  RelaxedValue<int> S::*member;
  int expected;
  const char* trace;  // a trace line the load writes, or null
};

// The fallback differs by option. AlphaOSD moves to the nearer limit (10 becomes 25, 150 becomes
// 100), TimerOption 5 returns to its default 1, TypeDecoder 4 becomes 0 although a new object
// starts with 2, and CutMode 0x13 keeps just its low part 3. LastGraph2 is the odd one: 3 is
// traced as invalid but stays. Rows such as LastPIP 4 show that a value at the limit is kept.
const RuleCase kRules[] = {
    {"", "TypeLAN", 7, &S::TypeLAN, 2, nullptr},
    {"", "TypeDecoder", 4, &S::TypeDecoder, 0, nullptr},
    {"", "TypeH.264Decoder", -1, &S::TypeH264Decoder, 0, nullptr},
    {"", "TypeEncoder", 3, &S::TypeEncoder, 1, "Error: Unknown Settings EncoderType"},
    {"", "TypeSplitter", 3, &S::TypeSplitter, 0, nullptr},
    {"", "TypeDemuxer", 5, &S::TypeDemuxer, 2, nullptr},
    {"", "LastPowerSaveMode", 3, &S::LastPowerSaveMode, 0, nullptr},
    {"Settings\\Control", "TimerOption", 0, &S::TimerOption, 0, nullptr},
    {"Settings\\Control", "TimerOption", 4, &S::TimerOption, 4, nullptr},
    {"Settings\\Control", "TimerOption", 5, &S::TimerOption, 1, "Invalid Settings: TimerOption"},
    {"Settings\\Control", "TimerOption", -1, &S::TimerOption, 1, "Invalid Settings: TimerOption"},
    {"Settings\\Control", "AudioChannels", 5, &S::AudioChannels, 1, "Error: Illegal AudioChannel!"},
    {"Settings\\Internal", "CutMode", 0x13, &S::CutMode, 3, nullptr},
    {"Settings\\Analog", "CountryIdx", 300, &S::CountryIdx, 129,
     "Error: Illegal country index! Take default Germany."},
    {"Settings\\Analog", "CountryIdx", -1, &S::CountryIdx, 129,
     "Error: Illegal country index! Take default Germany."},
    {"Settings\\Analog", "VideoInput", 4, &S::VideoInput, 0, "Invalid Settings: VideoInput"},
    {"Settings\\Analog", "TunerInput", 2, &S::TunerInput, 0, nullptr},
    {"Settings\\Analog", "RecordProfile", 7, &S::RecordProfile, 3,
     "CBDASettings::InitRecordResolution() Unknow Capture Resolution!"},
    {"Settings\\Layout", "TimeOSD", 4, &S::TimeOSD, 0, nullptr},
    {"Settings\\Layout", "AlphaOSD", 10, &S::AlphaOSD, 25, nullptr},
    {"Settings\\Layout", "AlphaOSD", 150, &S::AlphaOSD, 100, nullptr},
    {"Settings\\Layout", "WndMode", 3, &S::WndMode, 1, "Invalid Settings: WndMode"},
    {"Settings\\Graph", "VideoRender", 0, &S::VideoRender, 3, nullptr},
    {"Settings\\Graph", "VideoRender", 7, &S::VideoRender, 3, nullptr},
    {"Settings\\Graph", "VideoRender", 3, &S::VideoRender, 3, nullptr},
    {"Settings\\Graph", "LastPIP", 5, &S::LastPIP, 1, nullptr},
    {"Settings\\Graph", "LastPIP", 4, &S::LastPIP, 4, nullptr},
    {"Settings\\Graph", "LastGraph2", 3, &S::LastGraph2, 3, "Invalid Settings: LastGraph"},
    {"Settings\\Remote", "IRReceiverType", 7, &S::IRReceiverType, 4, nullptr},
    {"Settings\\Remote", "IRReceiverType", 5, &S::IRReceiverType, 5, nullptr},
};

class SettingsLoadRules : public SettingsTest {
 protected:
  // Loads the global section first and goes on to the receiver's only if that worked.
  BOOL LoadBoth(CBDASettings& s) { return s.LoadGlobal(&m_app) && s.Load(&m_app); }
};

TEST_F(SettingsLoadRules, StoredValuesOutOfRangeGetTheirFallback) {
  for (const RuleCase& c : kRules) {
    SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.stored));
    // Each row needs an empty tree, or the value written for the row before would be loaded as
    // well and could change the result or the trace.
    platform::DeleteKeyTree(platform::RegRoot::CurrentUser, kProduct);
    // A negative value is written as its unsigned form, -1 as 0xFFFFFFFF, and the load must treat
    // it as out of range.
    ASSERT_TRUE(CRegistry().WriteDWORD(SectionKey(c.section), c.name, DWORD(c.stored)));
    CBDASettings s;
    // Starts after construction, so a matching line can only come from the load.
    TraceCapture trace(1);
    ASSERT_TRUE(LoadBoth(s));
    // Reads the member that the row points to; c.member is evaluated first and then applied to s.
    EXPECT_EQ(s.*c.member, c.expected);
    if (c.trace) {
      EXPECT_TRUE(trace.Contains(c.trace));
    }
  }
}

TEST_F(SettingsLoadRules, TheCountryGivesTheCaptureSizeDefaults) {
  const struct {
    int stored;
    int x, y;
  } cases[] = {{300, 720, 576}, {201, 640, 480}, {0, 640, 480}, {205, 720, 576}};
  // Country 300 is out of range and first falls back to 129, which gives 720 by 576. Countries 0
  // and 201 give 640 by 480, and 205 gives 720 by 576 again.
  for (const auto& c : cases) {
    platform::DeleteKeyTree(platform::RegRoot::CurrentUser, kProduct);
    CRegistry().WriteDWORD(SectionKey("Settings\\Analog"), "CountryIdx", DWORD(c.stored));
    CBDASettings s;
    ASSERT_TRUE(s.Load(&m_app));
    EXPECT_EQ(s.CaptureX, c.x) << c.stored;
    EXPECT_EQ(s.CaptureY, c.y) << c.stored;
  }
  // Stored sizes win over the country's.
  CRegistry().WriteDWORD(SectionKey("Settings\\Analog"), "CaptureX", 768);
  // Country 205 is still stored from the last round and would give a width of 720, so 768 can only
  // come from the stored size.
  CBDASettings s;
  ASSERT_TRUE(s.Load(&m_app));
  EXPECT_EQ(s.CaptureX, 768);
}

TEST_F(SettingsLoadRules, TheLoadAppliesOptionsToTheTraceOutputFontsAndFolders) {
  CRegistry registry;
  // The load copies this option into the global trace level, which the fixture puts back after the
  // test.
  registry.WriteDWORD(SectionKey("Settings\\Layout"), "TraceLevel", 3);
  registry.WriteDWORD(SectionKey("Settings\\Layout"), "FontSize", 0);
  registry.WriteString(SectionKey("Settings\\Path"), "Picture", "/srv/pictures");
  registry.WriteDWORD(SectionKey(""), "TypeLAN", 0);
  registry.WriteString(SectionKey(""), "ServerIP", "10.1.1.1");
  registry.WriteString(SectionKey(""), "NetcardIP", "10.2.2.2");
  CBDASettings s;
  // Both loads are needed, as the network options are in the global section and the others in the
  // receiver's.
  ASSERT_TRUE(LoadBoth(s));
  EXPECT_EQ(glbTraceLevel, 3);
  // Font size 0 gives a row height of 13; a new object with the default size 2 starts with 16.
  EXPECT_EQ(s.m_wTreeItemHeight, 13);
  EXPECT_EQ(s.m_wInfoFontSize, 72);
  // The path was stored without a final slash and gets one, so a file name can be appended
  // directly.
  EXPECT_EQ(s.Picture, "/srv/pictures/");
  // Type 0 receives from the server and forgets the network card.
  EXPECT_EQ(s.ReceiveIP, "10.1.1.1");
  EXPECT_EQ(s.NetcardIP, "0.0.0.0");
}

TEST_F(SettingsLoadRules, TheSaveWritesTheCurrentSlotsServiceAsLastProg) {
  CBDASettings s;
  s.LastProg1 = "slot 1";
  s.LastProg3 = "slot 3";
  // LastPIP selects which of the per-slot services is copied to LastProg, here the third.
  s.LastPIP = 3;
  ASSERT_TRUE(s.Save(&m_app));
  std::string stored;
  CRegistry registry;
  ASSERT_TRUE(registry.ReadString(SectionKey("Settings\\Tree"), "LastProg", stored));
  EXPECT_EQ(stored, "slot 3");

  // Slot 9 doesn't exist, so there is no service to copy. The stored LastProg must stay "slot 3",
  // while LastProg3 itself is still saved with its new text.
  s.LastPIP = 9;
  s.LastProg3 = "changed";
  TraceCapture trace(1);
  s.Save(&m_app);
  EXPECT_TRUE(trace.Contains("CBDASettings::Save() Invalid PIP"));
  ASSERT_TRUE(registry.ReadString(SectionKey("Settings\\Tree"), "LastProg", stored));
  EXPECT_EQ(stored, "slot 3");
  ASSERT_TRUE(registry.ReadString(SectionKey("Settings\\Tree"), "LastProg3", stored));
  EXPECT_EQ(stored, "changed");
}

TEST_F(SettingsLoadRules, SavingFewerFavouritesRemovesTheOldEntries) {
  const std::string key = SectionKey("Settings\\EPG\\Favorites");
  CRegistry registry;
  // Index 0 holds the number of favourites, and the texts follow from index 1.
  registry.WriteIndexedWORD(key.c_str(), 0, 5);
  for (WORD i = 1; i <= 5; ++i) registry.WriteIndexedString(key.c_str(), i, "key" + std::to_string(i));
  CBDASettings s;
  s.LoadEpgFavorites();
  ASSERT_EQ(s.m_arrEpgFavorites,
            (std::vector<std::string>{"key1", "key2", "key3", "key4", "key5"}));

  // Five entries are stored and two remain. The save must write the new count and also delete
  // entries 3 to 5, which would otherwise stay in the registry.
  s.m_arrEpgFavorites = {"a", "b"};
  ASSERT_TRUE(s.SaveEpgFavorites());
  WORD count = 0;
  EXPECT_TRUE(registry.ReadIndexedWORD(key.c_str(), 0, count));
  EXPECT_EQ(count, 2);
  std::string value;
  for (WORD i = 3; i <= 5; ++i) EXPECT_FALSE(registry.ReadIndexedString(key.c_str(), i, value)) << i;
  // A new object, so the list can only come from what was saved.
  CBDASettings again;
  again.LoadEpgFavorites();
  EXPECT_EQ(again.m_arrEpgFavorites, (std::vector<std::string>{"a", "b"}));
}

TEST_F(SettingsLoadRules, FavouritesWithAnInflatedCountOrBadEntriesLoadWhatIsThere) {
  const std::string key = SectionKey("Settings\\EPG\\Favorites");
  CRegistry registry;
  // The count claims 65535 entries though only a few exist. Missing indexes, such as 1 here, are
  // passed over and don't end the load.
  registry.WriteIndexedWORD(key.c_str(), 0, 0xFFFF);
  registry.WriteIndexedString(key.c_str(), 2, "second");
  registry.WriteIndexedString(key.c_str(), 9, std::string(600, 'x'));  // too long: skipped
  registry.WriteDWORD(key, "4", 4);                                     // no text: skipped
  // This is the highest index a WORD can hold. A WORD counter that runs up to and including it
  // would wrap to 0 and never end.
  registry.WriteIndexedString(key.c_str(), 0xFFFF, "last");
  // A name with a leading zero is not the way an index is written, so it must not be taken as
  // entry 7.
  registry.WriteString(key, "07", "not an index");
  CBDASettings s;
  // The load replaces the list and doesn't add to it, so this text must be gone afterwards.
  s.m_arrEpgFavorites = {"stale"};
  s.LoadEpgFavorites();
  EXPECT_EQ(s.m_arrEpgFavorites, (std::vector<std::string>{"second", "last"}));
  // Entries beyond the stored count are not favourites.
  registry.WriteIndexedWORD(key.c_str(), 0, 2);
  s.LoadEpgFavorites();
  // With the count lowered to 2, index 2 is the last that counts, and the text at 0xFFFF is left
  // out although it is still stored.
  EXPECT_EQ(s.m_arrEpgFavorites, (std::vector<std::string>{"second"}));
}

TEST_F(SettingsLoadRules, ThePasswordIsNeverStored) {
  const std::string key = SectionKey("Settings\\Control");
  // An older installation's password bytes are neither taken nor kept.
  const char legacy[] = {0x31, 0x32, 0x33, 0x00};
  ASSERT_TRUE(CRegistry().WriteBinary(key.c_str(), "Password", legacy, sizeof legacy));
  CBDASettings s;
  s.LoadControlAccount();
  // The account is loaded, but the stored bytes must not reach the member.
  EXPECT_EQ(s.Password, "");

  s.Account = "tv";
  s.Password = "secret";
  ASSERT_TRUE(s.SaveControlAccount());
  // Opened at the lower registry layer, which gives the type and the size of the value as it is
  // stored.
  platform::RegKey k;
  ASSERT_EQ(platform::RegKey::Open(platform::RegRoot::CurrentUser, key, k), platform::REG_OK);
  DWORD type = 0;
  // Starts at a number the value can't have, so that 0 afterwards shows the query really set it.
  DWORD size = 99;
  // A null buffer asks for type and size alone. The value still exists, but as binary data of
  // length 0, so the four old bytes were overwritten.
  ASSERT_EQ(k.QueryValue("Password", &type, nullptr, &size), platform::REG_OK);
  EXPECT_EQ(type, platform::REG_TYPE_BINARY);
  EXPECT_EQ(size, 0u);
  CBDASettings again;
  again.LoadControlAccount();
  // The account name does survive the round trip, so the empty password isn't the result of a save
  // that did nothing.
  EXPECT_EQ(again.Account, "tv");
  EXPECT_EQ(again.Password, "");
}

// Records what the settings ask of a translation table.
template <class Table>
class RecordingTable : public Table {
 public:
  void CreateCommandLayouts(int flag) override { calls.push_back("commands " + std::to_string(flag)); }
  BOOL Load(const std::string& key) override {
    // Keeps the order of calls along with the key, since the tests compare the whole sequence.
    calls.push_back("load " + key);
    return loads;
  }
  void Save(const std::string& key) override { calls.push_back("save " + key); }
  void ClearKeyLayouts() override { calls.push_back("clear"); }
  std::vector<std::string> calls;
  // Decides what Load answers. FALSE plays a table with nothing stored, which sends the settings
  // to the built-in map.
  BOOL loads = FALSE;
};

class FakeRemoteTable : public RecordingTable<IRemoteTransTable> {
 public:
  // Notes the type too, so a test can see which built-in map was chosen.
  void InitKeyMapRC(int type) override { calls.push_back("built-in " + std::to_string(type)); }
};

class FakeKeyboardTable : public RecordingTable<IKeyboardTransTable> {
 public:
  void InitKeyMap() override { calls.push_back("built-in"); }
};

using Calls = std::vector<std::string>;

TEST_F(SettingsLoadRules, KeyMapsComeFromTheReceiversKeysOrTheBuiltInMaps) {
  // The receiver's key name is part of the path, so each receiver has key maps of its own.
  const std::string remoteKey = std::string(kProduct) + "\\USB2_S_0_1079\\Settings\\KeyCode\\Remote";
  const std::string keyboardKey =
      std::string(kProduct) + "\\USB2_S_0_1079\\Settings\\KeyCode\\Keyboard";
  FakeRemoteTable remote;
  FakeKeyboardTable keyboard;
  {
    CBDASettings s({.remoteTransTable = &remote, .keyboardTransTable = &keyboard});
    s.m_strRegistryKey = "USB2_S_0_1079";
    ASSERT_TRUE(s.Load(&m_app));
    // Nothing stored: the built-in maps, the remote one of the stored type (6).
    EXPECT_EQ(remote.calls, (Calls{"commands 1", "load " + remoteKey, "clear", "built-in 6"}));
    // The order is fixed: command layouts first, then the attempt to load, and after its failure a
    // clear before the built-in map, so nothing from the failed load is mixed in.
    EXPECT_EQ(keyboard.calls, (Calls{"commands 1", "load " + keyboardKey, "clear", "built-in"}));

    // Emptied so that the next comparison sees the calls of the save alone.
    remote.calls.clear();
    keyboard.calls.clear();
    ASSERT_TRUE(s.Save(&m_app));
    EXPECT_EQ(remote.calls, (Calls{"save " + remoteKey}));
    EXPECT_EQ(keyboard.calls, (Calls{"save " + keyboardKey}));
  }
  remote.calls.clear();
  keyboard.calls.clear();
  // Now both tables report a successful load. The sequence must end there, because a clear or a
  // built-in map would throw away the user's own keys.
  remote.loads = keyboard.loads = TRUE;
  CBDASettings s({.remoteTransTable = &remote, .keyboardTransTable = &keyboard});
  s.m_strRegistryKey = "USB2_S_0_1079";
  ASSERT_TRUE(s.Load(&m_app));
  EXPECT_EQ(remote.calls, (Calls{"commands 1", "load " + remoteKey}));
  EXPECT_EQ(keyboard.calls, (Calls{"commands 1", "load " + keyboardKey}));
}

TEST_F(SettingsLoadRules, TheBuiltInRemoteMapFollowsTheRemoteType) {
  const struct {
    int type;
    int emptyMap;
    Calls expected;
    bool traced;
  } cases[] = {
      {1, 0, {"clear", "built-in 1"}, false},
      {8, 0, {"clear", "built-in 8"}, false},
      {3, 1, {"clear"}, false},
      {0, 0, {"clear"}, true},
      {9, 0, {"clear"}, true},
  };
  // Types 1 and 8 have a built-in map, while 0 and 9 just outside have none and are traced. With
  // RCEmptyMap set, type 3 also ends with a cleared map, but that is intended and writes no line.
  // The clear comes first in each case, so an old map doesn't stay.
  for (const auto& c : cases) {
    FakeRemoteTable remote;
    CBDASettings s({.remoteTransTable = &remote});
    s.RCType = c.type;
    s.RCEmptyMap = c.emptyMap;
    TraceCapture trace(1);
    s.InitRemoteControl();
    EXPECT_EQ(remote.calls, c.expected) << c.type;
    EXPECT_EQ(trace.Contains("No valid RC Type!"), c.traced) << c.type;
  }
}

// A session whose saver modes the test sets; it records the inhibits taken and released.
class FakeScreenSaver : public IScreenSaverControl {
 public:
  // Answers from the bits the test has set, so a test decides which modes the settings find
  // switched on.
  BOOL IsModeActive(Mode mode) override { return (active & mode) != 0; }
  BOOL SetModeActive(Mode mode, BOOL on) override {
    calls.emplace_back(mode, on);
    // A refused call is still recorded, which lets a test see attempts as well as successes.
    return !(failing & mode);
  }
  BYTE active = 0;
  BYTE failing = 0;
  std::vector<std::pair<int, BOOL>> calls;
};

using SaverCalls = std::vector<std::pair<int, BOOL>>;

TEST_F(SettingsLoadRules, TheLoadInhibitsTheActiveSaverModesUntilTheyAreRestored) {
  FakeScreenSaver saver;
  // 1 for power off plus 4 for the screen saver. Low power stays off in the session, so the
  // settings must leave it alone in both directions.
  saver.active = IScreenSaverControl::MODE_POWER_OFF | IScreenSaverControl::MODE_SCREEN_SAVER;
  {
    CBDASettings s({.screenSaver = &saver});
    // The load itself takes the inhibits, since DisableSS is 1 by default. FALSE in the recorded
    // pairs means that the mode was switched off.
    ASSERT_TRUE(s.Load(&m_app));
    EXPECT_EQ(saver.calls, (SaverCalls{{1, FALSE}, {4, FALSE}}));
    // The held modes are remembered as bits, 1 + 4 = 5, and this is what a later restore goes by.
    EXPECT_EQ(s.m_bySaverModes, 5);
    s.DisableScreenSaver();  // held ones are not taken twice
    EXPECT_EQ(saver.calls.size(), 2u);
    s.RestoreScreenSaver();
    // The restore clears the bits, which is what keeps the destructor from switching the same
    // modes on a second time.
    EXPECT_EQ(s.m_bySaverModes, 0);
  }
  // The destructor has nothing left to release.
  EXPECT_EQ(saver.calls, (SaverCalls{{1, FALSE}, {4, FALSE}, {1, TRUE}, {4, TRUE}}));
}

TEST_F(SettingsLoadRules, NoInhibitIsHeldWhenSwitchedOffOrRefused) {
  FakeScreenSaver saver;
  saver.active = 7;
  {
    CBDASettings s({.screenSaver = &saver});
    // With the option off the control isn't called at all, even though all three modes are active.
    s.DisableSS = 0;
    s.DisableScreenSaver();
    EXPECT_EQ(s.m_bySaverModes, 0);
    EXPECT_TRUE(saver.calls.empty());

    s.DisableSS = 1;
    // Mode 2 is refused while 1 and 4 succeed. One refusal doesn't stop the others.
    saver.failing = IScreenSaverControl::MODE_LOW_POWER;
    TraceCapture trace(1);
    s.DisableScreenSaver();
    // 7 without the refused 2 leaves 5. The full list below therefore has an attempt to switch
    // mode 2 off but no call to switch it back on.
    EXPECT_EQ(s.m_bySaverModes, 5);
    EXPECT_TRUE(trace.Contains("CBDASettings::DisableScreenSaver() cannot inhibit mode 0x2"));
  }
  // Only what was held is released, at the end of the object at the latest.
  EXPECT_EQ(saver.calls, (SaverCalls{{1, FALSE}, {2, FALSE}, {4, FALSE}, {1, TRUE}, {4, TRUE}}));
}

}  // namespace
