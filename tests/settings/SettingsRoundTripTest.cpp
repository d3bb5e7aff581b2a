// The registry layout as a whole: every option the save writes comes back in a fresh object
// under its own name and section, and the values that are only read are never created.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/system/Registry.h"
#include "settings/BDASettings.h"
#include "settings/Lnb.h"
#include "tests/settings/SettingsFixture.h"

namespace {

using settings_test::kProduct;
using settings_test::SettingsTest;
using S = CBDASettings;

constexpr const char* kReceiver = "USB2_S_0_1079";
constexpr const char* kGlobal = "";  // the section "Settings" of the product key

// One row ties a registry value to a member of the settings. The pointer to member lets a single
// loop set, save, load and compare the whole table, so a new option needs only a new row.
struct NumberCase {
  const char* section;
  // The stored name is given separately because it can differ from the member's: ShowH264 is
  // stored as "ShowH.264".
  const char* name;
  // A pointer to member must match the field's type exactly, so only RelaxedValue<int> fields fit
  // in this table. Colours, texts and rectangles have tables of their own.
  RelaxedValue<int> S::*member;
  int changed;
};

struct ColourCase {
  const char* section;
  const char* name;
  RelaxedValue<DWORD> S::*member;
  DWORD changed;
};

struct TextCase {
  const char* section;
  const char* name;
  std::string S::*member;
  // This is a std::string and not a literal because some values are put together at run time from
  // the test's folder.
  std::string changed;
};

struct RectCase {
  // A rectangle is stored as several numbers whose names start with this prefix, for example
  // "MainW" for the width of "Main".
  const char* prefix;
  WindowRect S::*member;
  WindowRect changed;
};

// Every written number, each changed to a value its load rules keep.
const NumberCase kWrittenNumbers[] = {
    {kGlobal, "ShowDeviceSelDlg", &S::ShowDeviceSelDlg, 0},
    {kGlobal, "ServerPort", &S::ServerPort, 555},
    {kGlobal, "ReceivePort", &S::ReceivePort, 30002},
    {kGlobal, "TypeLAN", &S::TypeLAN, 2},
    {kGlobal, "UseVLC", &S::UseVLC, 0},
    {kGlobal, "UseSTB", &S::UseSTB, 1},
    {kGlobal, "UseUPnP", &S::UseUPnP, 1},
    {kGlobal, "UKOffsetOpt", &S::UKOffsetOpt, 2},
    {"Settings\\Graph", "VideoRender", &S::VideoRender, 2},
    {"Settings\\Graph", "Deinterlace", &S::Deinterlace, 0},
    {"Settings\\Graph", "LastGraph", &S::LastGraph, 4},
    {"Settings\\Graph", "LastGraph1", &S::LastGraph1, 8},
    {"Settings\\Graph", "LastGraph2", &S::LastGraph2, 4},
    {"Settings\\Graph", "LastGraph3", &S::LastGraph3, 2},
    {"Settings\\Graph", "LastGraph4", &S::LastGraph4, 1},
    {"Settings\\Graph", "RebuildGraph", &S::RebuildGraph, 0},
    {"Settings\\Win", "InfoMain", &S::InfoMain, 0},
    {"Settings\\Win", "InfoXtra", &S::InfoXtra, 1},
    {"Settings\\Win", "TreeMain", &S::TreeMain, 0},
    {"Settings\\Win", "TreeXtra", &S::TreeXtra, 0},
    {"Settings\\Win", "LeftSplit", &S::LeftSplit, 601},
    {"Settings\\Win", "TreeSplit", &S::TreeSplit, 257},
    {"Settings\\Win", "DockSplit", &S::DockSplit, 401},
    {"Settings\\Win", "InfoSplit", &S::InfoSplit, 165},
    {"Settings\\Win", "PipWndHeight", &S::PipWndHeight, 151},
    {"Settings\\Win", "PipWndWidth", &S::PipWndWidth, 201},
    {"Settings\\Win", "WidthStartTime", &S::WidthStartTime, 121},
    {"Settings\\Win", "WidthEndTime", &S::WidthEndTime, 51},
    {"Settings\\Win", "WidthStartDate", &S::WidthStartDate, 66},
    {"Settings\\Win", "WidthChannel", &S::WidthChannel, 122},
    {"Settings\\Win", "WidthFile", &S::WidthFile, 152},
    {"Settings\\Win", "WidthTimerOption", &S::WidthTimerOption, 102},
    {"Settings\\Win", "WidthTrigger", &S::WidthTrigger, 103},
    {"Settings\\Win", "WidthStartOffset", &S::WidthStartOffset, 81},
    {"Settings\\Win", "WidthEndOffset", &S::WidthEndOffset, 82},
    {"Settings\\Tree", "ShowRadio", &S::ShowRadio, 0},
    {"Settings\\Tree", "ShowTV", &S::ShowTV, 0},
    {"Settings\\Tree", "ShowH.264", &S::ShowH264, 0},
    {"Settings\\Tree", "ShowHeart", &S::ShowHeart, 1},
    {"Settings\\Tree", "ShowKey", &S::ShowKey, 1},
    {"Settings\\Tree", "ShowAnalogTV", &S::ShowAnalogTV, 0},
    {"Settings\\Tree", "ShowPlayFiles", &S::ShowPlayFiles, 0},
    {"Settings\\Tree", "ShowNetwork", &S::ShowNetwork, 0},
    {"Settings\\Tree", "FavoriteNodeVideo", &S::FavoriteNodeVideo, 0},
    {"Settings\\Tree", "FavoriteNodeAudio", &S::FavoriteNodeAudio, 0},
    {"Settings\\Tree", "ShowLNB1", &S::ShowLNB1, 0},
    {"Settings\\Tree", "ShowLNB2", &S::ShowLNB2, 0},
    {"Settings\\Tree", "ShowLNB3", &S::ShowLNB3, 0},
    {"Settings\\Tree", "ShowLNB4", &S::ShowLNB4, 0},
    {"Settings\\Layout", "SaveListAllways", &S::SaveListAllways, 0},
    {"Settings\\Layout", "FontSize", &S::FontSize, 4},
    {"Settings\\Layout", "SortList", &S::SortList, 2},
    {"Settings\\Layout", "Priority", &S::Priority, 1},
    {"Settings\\Layout", "DisableSS", &S::DisableSS, 0},
    {"Settings\\Layout", "DisablePS", &S::DisablePS, 0},
    {"Settings\\Layout", "WndOnlyOnTop", &S::WndOnlyOnTop, 1},
    {"Settings\\Layout", "WndMainOnTop", &S::WndMainOnTop, 1},
    {"Settings\\Layout", "WndMode", &S::WndMode, 2},
    {"Settings\\Layout", "LogTraces", &S::LogTraces, 1},
    {"Settings\\Layout", "TraceLevel", &S::TraceLevel, 4},
    {"Settings\\Layout", "ControlsVisible", &S::ControlsVisible, 0},
    {"Settings\\Layout", "TimeOSD", &S::TimeOSD, 2},
    {"Settings\\Layout", "AlphaOSD", &S::AlphaOSD, 60},
    {"Settings\\Layout", "ShowFileRemoveDlg", &S::ShowFileRemoveDlg, 1},
    {"Settings\\Control", "UseDynamicPIDs", &S::UseDynamicPIDs, 0},
    {"Settings\\Control", "UseMixerLine", &S::UseMixerLine, 0},
    {"Settings\\Control", "RenderDolby", &S::RenderDolby, 1},
    {"Settings\\Control", "RecordDolby", &S::RecordDolby, 1},
    {"Settings\\Control", "AudioChannels", &S::AudioChannels, 6},
    {"Settings\\Control", "SplitSizeMB", &S::SplitSizeMB, 2000},
    {"Settings\\Control", "TVPicShowMode", &S::TVPicShowMode, 2},
    {"Settings\\Control", "RecordFormat", &S::RecordFormat, 1},
    {"Settings\\Control", "AutoPlayNextFile", &S::AutoPlayNextFile, 1},
    {"Settings\\Control", "TimerOffsetStart", &S::TimerOffsetStart, 5},
    {"Settings\\Control", "TimerOffsetEnd", &S::TimerOffsetEnd, 10},
    {"Settings\\Control", "OstrelOffset", &S::OstrelOffset, 4},
    {"Settings\\Control", "SaveUserPassword", &S::SaveUserPassword, 1},
    {"Settings\\Control", "FirstStart", &S::FirstStart, 0},
    {"Settings\\Control", "MuteAllApps", &S::MuteAllApps, 0},
    {"Settings\\Control", "UseSharedAntenna", &S::UseSharedAntenna, 1},
    {"Settings\\Control", "UseSingleCPU", &S::UseSingleCPU, 1},
    {"Settings\\Control", "TimerOption", &S::TimerOption, 0},
    {"Settings\\Remote", "RCType", &S::RCType, 3},
    {"Settings\\Remote", "IRReceiverType", &S::IRReceiverType, 3},
    {"Settings\\Remote", "HasRemoteControl", &S::HasRemoteControl, 1},
    {"Settings\\Remote", "LircHostPort", &S::LircHostPort, 8766},
    {"Settings\\Remote", "RCEmptyMap", &S::RCEmptyMap, 1},
    {"Settings\\Analog", "TunerInput", &S::TunerInput, 1},
    {"Settings\\Analog", "RecordProfile", &S::RecordProfile, 0},
    {"Settings\\Analog", "VideoInput", &S::VideoInput, 2},
    {"Settings\\Analog", "CountryIdx", &S::CountryIdx, 201},
    {"Settings\\ChannelSearch", "FastScan", &S::FastScan, 0},
    {"Settings\\ChannelSearch", "ActiveAntennaPower", &S::ActiveAntennaPower, 1},
    {"Settings\\Internal", "MouseControl", &S::MouseControl, 1},
    {"Settings\\Internal", "EncoderControl", &S::EncoderControl, 1},
    {"Settings\\Internal", "DisplayDrvStatus", &S::DisplayDrvStatus, 1},
    {"Settings\\Internal", "WriteDrvStatus", &S::WriteDrvStatus, 1},
    {"Settings\\Internal", "ExpandedMenu", &S::ExpandedMenu, 0},
    {"Settings\\Internal", "RenameFileDirect", &S::RenameFileDirect, 0},
    {"Settings\\Internal", "ShowIviPropertyDlg", &S::ShowIviPropertyDlg, 1},
    {"Settings\\Internal", "ShowNodesMedia", &S::ShowNodesMedia, 0},
    {"Settings\\Internal", "ShowScanState", &S::ShowScanState, 1},
    {"Settings\\EPG", "UpdateAllEPGFavorites", &S::UpdateAllEPGFavorites, 0},
    {"Settings\\Lnb", "DiseqcRepeat", &S::DiseqcRepeat, 2},
    {"Settings\\Lnb", "DiseqcMode", &S::DiseqcMode, 1},
};

const ColourCase kWrittenColours[] = {
    {"Settings\\Layout", "ColorToolTip", &S::ColorToolTip, 0x123456},
    {"Settings\\Layout", "ColorButtonBorder", &S::ColorButtonBorder, 0x654321},
};

// Texts, given in the form the load leaves them (folders end in "/").
std::vector<TextCase> WrittenTexts(const std::string& folder) {
  // The list is built on each call because Video and Audio lie below the folder passed in, which
  // is known only while a test runs. The argument must already end in "/", since "video/" is
  // appended directly. The four LastProg values all differ, so a mix-up between the slots shows.
  return {
      {kGlobal, "NetcardIP", &S::NetcardIP, "10.0.0.2"},
      {kGlobal, "ServerIP", &S::ServerIP, "10.0.0.3"},
      {kGlobal, "ReceiveIP", &S::ReceiveIP, "239.1.2.3"},
      {"Settings\\Path", "Video", &S::Video, folder + "video/"},
      {"Settings\\Path", "Audio", &S::Audio, folder + "audio/"},
      {"Settings\\Path", "Picture", &S::Picture, "/pictures/"},
      {"Settings\\Path", "Playlist", &S::Playlist, "/playlists/"},
      {"Settings\\Path", "PlayDirectory", &S::PlayDirectory, "/played/"},
      {"Settings\\Path", "DataDirectory", &S::DataDirectory, "/data/tv/"},
      {"Settings\\Path", "ListPath", &S::ListPath, "/data/tv/List_USB2_S_0_1082.bda"},
      {"Settings\\Tree", "LastProg1", &S::LastProg1, "00010001000100000082"},
      {"Settings\\Tree", "LastProg2", &S::LastProg2, "00020002000200000082"},
      {"Settings\\Tree", "LastProg3", &S::LastProg3, "00030003000300000082"},
      {"Settings\\Tree", "LastProg4", &S::LastProg4, "00040004000400000082"},
      {"Settings\\Remote", "LircHostAddress", &S::LircHostAddress, "192.168.1.9"},
      {"Settings\\ChannelSearch", "IniFileName", &S::IniFileName, "0192.ini"},
      {"Settings\\ChannelSearch", "CableSymbModIdx", &S::CableSymbModIdx, "1,3,"},
      {"Settings\\Device", "DeviceDigital", &S::DeviceDigital, "dvb0 frontend"},
      {"Settings\\Device", "DeviceAnalog", &S::DeviceAnalog, "video0"},
      {"Settings\\Control", "Account", &S::Account, "tv-user"},
  };
}

// Without a screen the rectangles are not clamped, so any one comes back as it was.
const RectCase kWrittenRects[] = {
    {"Main", &S::MainRect, {10, 20, 810, 620}},
    {"Xtra", &S::XtraRect, {-5, 7, 300, 200}},
    {"Only", &S::OnlyRect, {1, 2, 3, 4}},
    {"Dock", &S::DockRect, {100, 100, 500, 450}},
    {"TaskSummary", &S::TaskSummaryRect, {30, 40, 630, 440}},
};

// Values the load reads and the save never writes, each with a value its rules keep.
const NumberCase kReadOnlyNumbers[] = {
    {kGlobal, "StartUpDelayMS", &S::StartUpDelayMS, 1500},
    {kGlobal, "Capture_YUY2", &S::Capture_YUY2, 1},
    {kGlobal, "TypeDecoder", &S::TypeDecoder, 3},
    {kGlobal, "TypeH.264Decoder", &S::TypeH264Decoder, 1},
    {kGlobal, "TypeEncoder", &S::TypeEncoder, 2},
    {kGlobal, "TypeSplitter", &S::TypeSplitter, 2},
    {kGlobal, "TypeDemuxer", &S::TypeDemuxer, 1},
    {kGlobal, "LastPowerSaveMode", &S::LastPowerSaveMode, 4},
    {"Settings\\Graph", "OverlayMixer", &S::OverlayMixer, 1},
    {"Settings\\Graph", "LastPIP", &S::LastPIP, 3},
    {"Settings\\Graph", "NewTuningMechanism", &S::NewTuningMechanism, 1},
    {"Settings\\Graph", "UseMSNetworkProvider", &S::UseMSNetworkProvider, 2},
    {"Settings\\Layout", "ShowEmptyMainNodes", &S::ShowEmptyMainNodes, 0},
    {"Settings\\Layout", "ShowDegrees", &S::ShowDegrees, 0},
    {"Settings\\Analog", "CaptureX", &S::CaptureX, 704},
    {"Settings\\Analog", "CaptureY", &S::CaptureY, 544},
    {"Settings\\Internal", "Visible", &S::Visible, 1},
    {"Settings\\Internal", "GetLockState", &S::GetLockState, 0},
    {"Settings\\Internal", "Multifeed", &S::Multifeed, 1},
    {"Settings\\Internal", "CutMode", &S::CutMode, 4},
    {"Settings\\LAN", "UseMultiCmd", &S::UseMultiCmd, 1},
    {"Settings\\LAN", "UseDiSEqC", &S::UseDiSEqC, 1},
    {"Settings\\LAN", "UseLockState", &S::UseLockState, 1},
};

// Each row has a value of its own, from 0x010101 to 0x0D0D0D, so two names swapped in the load
// give a mismatch.
const ColourCase kReadOnlyColours[] = {
    {"Settings\\Layout", "ColorInfoBackGrd", &S::ColorInfoBackGrd, 0x010101},
    {"Settings\\Layout", "ColorInfoText1", &S::ColorInfoText1, 0x020202},
    {"Settings\\Layout", "ColorInfoText2", &S::ColorInfoText2, 0x030303},
    {"Settings\\Layout", "ColorInfoLight", &S::ColorInfoLight, 0x040404},
    {"Settings\\Layout", "ColorInfoHigh", &S::ColorInfoHigh, 0x050505},
    {"Settings\\Layout", "ColorInfoDim", &S::ColorInfoDim, 0x060606},
    {"Settings\\Layout", "ColorColorBar", &S::ColorColorBar, 0x070707},
    {"Settings\\Layout", "ColorTreeBackGrd", &S::ColorTreeBackGrd, 0x080808},
    {"Settings\\Layout", "ColorTreeText", &S::ColorTreeText, 0x090909},
    {"Settings\\Layout", "ColorTreeFavorite", &S::ColorTreeFavorite, 0x0A0A0A},
    {"Settings\\Layout", "ColorTreeSelected", &S::ColorTreeSelected, 0x0B0B0B},
    {"Settings\\Layout", "ColorTreeLine", &S::ColorTreeLine, 0x0C0C0C},
    {"Settings\\Layout", "ColorTreeMark", &S::ColorTreeMark, 0x0D0D0D},
};

// Turns a table's section into a full registry key. The empty kGlobal section lies directly below
// the product key as "Settings", while the others belong to the receiver. The first character is
// read without a check, so section must not be null.
std::string KeyOf(const char* section) {
  return *section ? settings_test::ReceiverKey(kReceiver, section)
                  : std::string(kProduct) + "\\Settings";
}

// Reads the registry directly, without going through CBDASettings. A name misspelt in the same way
// by save and load would survive a round trip, and only this independent look reveals it. The
// false result also serves as proof that a value was never written.
bool StoredNumber(const char* section, const char* name, DWORD& value) {
  CRegistry registry;
  return registry.ReadDWORD(KeyOf(section), name, value);
}

class SettingsRoundTrip : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // Both objects need the same receiver key before any save or load. With different keys the
    // load would look in another receiver's sections and find nothing of what was saved.
    m_saved.m_strRegistryKey = kReceiver;
    m_loaded.m_strRegistryKey = kReceiver;
  }

  // Saves m_saved and loads the result into m_loaded.
  void SaveAndLoad() {
    // The global and the receiver calls both have to run, because the tables cover the product key
    // as well as the receiver's sections. A failed ASSERT leaves only this helper and not the test
    // that called it, so the comparisons after it still run and may report further failures.
    ASSERT_TRUE(m_saved.SaveGlobal(&m_app));
    ASSERT_TRUE(m_saved.Save(&m_app));
    ASSERT_TRUE(m_loaded.LoadGlobal(&m_app));
    ASSERT_TRUE(m_loaded.Load(&m_app));
  }

  CBDASettings m_saved;
  // A separate object receives the load, so a value that was not stored shows up as a default and
  // cannot be hidden by what m_saved still holds in memory.
  CBDASettings m_loaded;
  // This object is never loaded or changed, so it keeps the constructed defaults for comparison.
  const CBDASettings m_defaults;
};

TEST_F(SettingsRoundTrip, EveryWrittenOptionComesBackUnderItsOwnName) {
  const std::vector<TextCase> texts = WrittenTexts(m_folder + "/");
  for (const NumberCase& c : kWrittenNumbers) {
    // If the changed value equalled the default, the test would pass even for an option that is
    // never stored. FontSize, for example, starts at 2 and is changed to 4, so reading 4 back can
    // only come from the registry.
    ASSERT_NE(m_defaults.*c.member, c.changed) << c.name << " must differ from its default";
    // The dot binds before .*, so this reads as m_saved.*(c.member): the row picks the field, and
    // m_saved supplies the object.
    m_saved.*c.member = c.changed;
  }
  for (const ColourCase& c : kWrittenColours) m_saved.*c.member = c.changed;
  for (const TextCase& c : texts) {
    ASSERT_NE(m_defaults.*c.member, c.changed) << c.name;
    m_saved.*c.member = c.changed;
  }
  // The left edge of -5 in the "Xtra" rectangle also checks that a negative coordinate survives
  // being stored.
  for (const RectCase& c : kWrittenRects) m_saved.*c.member = c.changed;
  m_saved.m_arrEpgFavorites = {"00010002000300000082", "00040005000600000082"};
  auto lnb = std::make_unique<CLnb>();
  // The position is in tenths of a degree, so 192 is the 19.2 of the name. The same number ends
  // the key "LNB1_192" and is what the lookup after the load searches for.
  lnb->OrbitalPos = 192;
  lnb->LnbName = "Astra 19.2E";
  // The move hands the object over to m_saved, and lnb is null from here on.
  m_saved.SetLnbAt("LNB1_192", std::move(lnb));

  SaveAndLoad();

  for (const NumberCase& c : kWrittenNumbers) {
    DWORD stored = 0;
    // The stored number is checked apart from the loaded one. This line proves the name and
    // section used by the save, and the next one proves that the load reads them back into the
    // right member.
    EXPECT_TRUE(StoredNumber(c.section, c.name, stored) && int(stored) == c.changed) << c.name;
    EXPECT_EQ(m_loaded.*c.member, c.changed) << c.name;
  }
  for (const ColourCase& c : kWrittenColours) EXPECT_EQ(m_loaded.*c.member, c.changed) << c.name;
  CRegistry registry;
  for (const TextCase& c : texts) {
    std::string stored;
    EXPECT_TRUE(registry.ReadString(KeyOf(c.section).c_str(), c.name, stored)) << c.name;
    // The stored text must already have the form used in the table, trailing slash included. A
    // folder tidied up only during the load would fail here, although the loaded member matched.
    EXPECT_EQ(stored, c.changed) << c.name;
    EXPECT_EQ(m_loaded.*c.member, c.changed) << c.name;
  }
  for (const RectCase& c : kWrittenRects) {
    // The four edges are compared one by one, and the prefix in the message tells which window
    // failed.
    const WindowRect& r = m_loaded.*c.member;
    EXPECT_TRUE(r.left == c.changed.left && r.top == c.changed.top &&
                r.right == c.changed.right && r.bottom == c.changed.bottom)
        << c.prefix;
  }
  DWORD width = 0;
  // The width is stored and not the right edge: 810 - 10 = 800 for the main window. The load
  // therefore has to add the left edge again to arrive at 810.
  EXPECT_TRUE(StoredNumber("Settings\\Win", "MainW", width) && width == 800);
  // Comparing whole vectors covers the order of the favourites as well as their contents.
  EXPECT_EQ(m_loaded.m_arrEpgFavorites, m_saved.m_arrEpgFavorites);
  CLnb* found = nullptr;
  // This has to be an ASSERT, because the next line uses found, which stays null if the position
  // is not there.
  ASSERT_TRUE(m_loaded.GetParamLNB(192, found));
  EXPECT_EQ(found->LnbName, "Astra 19.2E");
  // The current slot's service comes back as LastProg.
  EXPECT_EQ(m_loaded.LastProg, m_saved.LastProg1);
  DWORD version = 0;
  // Version has no row in the tables and is not set by this test. The save supplies the number
  // itself.
  EXPECT_TRUE(StoredNumber(kGlobal, "Version", version) && version == 1079);
}

TEST_F(SettingsRoundTrip, ValuesThatAreOnlyReadAreNeverWrittenButAreLoaded) {
  // The members get values other than their defaults and are then saved, so any of them that the
  // save did write would turn up in the registry under its name.
  for (const NumberCase& c : kReadOnlyNumbers) m_saved.*c.member = c.changed;
  for (const ColourCase& c : kReadOnlyColours) m_saved.*c.member = c.changed;
  ASSERT_TRUE(m_saved.SaveGlobal(&m_app));
  ASSERT_TRUE(m_saved.Save(&m_app));
  for (const NumberCase& c : kReadOnlyNumbers) {
    DWORD stored = 0;
    // The check is on presence and not on the value, since even a stored default would break the
    // rule for these names.
    EXPECT_FALSE(StoredNumber(c.section, c.name, stored)) << c.name << " was written";
  }
  for (const ColourCase& c : kReadOnlyColours) {
    DWORD stored = 0;
    EXPECT_FALSE(StoredNumber(c.section, c.name, stored)) << c.name << " was written";
  }

  // A fresh tree without them works with the defaults ...
  ASSERT_TRUE(m_loaded.LoadGlobal(&m_app));
  ASSERT_TRUE(m_loaded.Load(&m_app));
  // The three samples are defaults that differ from what m_saved holds: 5000 against 1500,
  // 0x602020 against 0x060606 and 1 against 0. Nothing of the changed values has come through the
  // registry.
  EXPECT_EQ(m_loaded.StartUpDelayMS, 5000);
  EXPECT_EQ(m_loaded.ColorInfoDim, 0x602020u);
  EXPECT_EQ(m_loaded.GetLockState, 1);

  // ... and takes them when the tree has them (as a copy of the machine's tree would).
  CRegistry registry;
  // The values are put into the registry by hand, as no save creates them. KeyOf gives the same
  // keys that were found empty above, so the load is tested on exactly those places.
  for (const NumberCase& c : kReadOnlyNumbers)
    ASSERT_TRUE(registry.WriteDWORD(KeyOf(c.section), c.name, DWORD(c.changed)));
  for (const ColourCase& c : kReadOnlyColours)
    ASSERT_TRUE(registry.WriteDWORD(KeyOf(c.section), c.name, c.changed));
  // A new object starts from the defaults, so the values compared below can come only from the
  // registry and not from the load before.
  CBDASettings again;
  again.m_strRegistryKey = kReceiver;
  ASSERT_TRUE(again.LoadGlobal(&m_app));
  ASSERT_TRUE(again.Load(&m_app));
  for (const NumberCase& c : kReadOnlyNumbers) EXPECT_EQ(again.*c.member, c.changed) << c.name;
  for (const ColourCase& c : kReadOnlyColours) EXPECT_EQ(again.*c.member, c.changed) << c.name;
}

TEST_F(SettingsRoundTrip, AnUnreadableValueKeepsTheDefault) {
  CRegistry registry;
  const std::string graph = KeyOf("Settings\\Graph");
  const std::string layout = KeyOf("Settings\\Layout");
  // A number stored as text, a number of two bytes, a text stored as a number.
  ASSERT_TRUE(registry.WriteString(graph, "Deinterlace", "0"));
  // The raw call is used because it takes the type and the size separately, which allows a number
  // marked as DWORD with only two of its four bytes. Read leniently it would give 4, so the
  // expected default of 2 shows that the short value is refused.
  ASSERT_TRUE(SetRegistryValue(RegRoot::CurrentUser, layout.c_str(), "FontSize",
                               platform::REG_TYPE_DWORD, "\x04\x00", 2));
  ASSERT_TRUE(registry.WriteDWORD(KeyOf("Settings\\Remote"), "LircHostAddress", 7));
  // The load as a whole still succeeds: one value of the wrong kind costs only that option and
  // does not stop the others.
  ASSERT_TRUE(m_loaded.Load(&m_app));
  // The stored text is "0" and the default is 1, so a load that converted text to a number would
  // be caught here.
  EXPECT_EQ(m_loaded.Deinterlace, 1);
  EXPECT_EQ(m_loaded.FontSize, 2);
  // The address must not become the text "7", the number stored under its name.
  EXPECT_EQ(m_loaded.LircHostAddress, "127.0.0.1");
}

TEST_F(SettingsRoundTrip, WithoutAnApplicationNothingIsReadOrWritten) {
  // The capture has to be in place before the first call with a null application. Level 1 is
  // enough for the line expected at the end.
  testing_support::TraceCapture trace(1);
  m_saved.ShowDeviceSelDlg = 0;
  EXPECT_FALSE(m_saved.SaveGlobal(nullptr));
  EXPECT_FALSE(m_saved.Save(nullptr));
  // Not even the empty product key may appear. This check must come before the write below, which
  // creates the key itself.
  EXPECT_FALSE(CRegistry().KeyExists(RegRoot::CurrentUser, kProduct));
  // Gives the load something to find. The stored 0 differs from the default of 1, so if the member
  // is still 1 afterwards, the registry was not read.
  CRegistry().WriteDWORD(KeyOf(kGlobal), "ShowDeviceSelDlg", 0);
  EXPECT_FALSE(m_loaded.LoadGlobal(nullptr));
  EXPECT_FALSE(m_loaded.Load(nullptr));
  EXPECT_EQ(m_loaded.ShowDeviceSelDlg, 1);
  EXPECT_TRUE(trace.Contains("Pointer CTelvana == NULL !!!"));
}

}  // namespace
