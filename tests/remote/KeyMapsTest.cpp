// The built-in key maps: which layouts each remote-control model and the keyboard get, how many
// keys, the keys that differ with mouse mode, and the labels.
#include "seams/CommandCodes.h"
#include "tests/common/TraceCapture.h"
#include "tests/remote/RemoteTestSupport.h"

namespace remote_test {
namespace {

using testing_support::TraceCapture;

// Adds nothing to the shared fixture; the derived name only groups these tests under their own
// suite.
class KeyMapsTest : public RemoteTest {};

// Entries per layout id 1..7 without and with mouse mode; -1: no such layout.
struct MapCase {
  int rcType;  // 0: the keyboard
  // Index is the layout id minus one. A 0 here would demand an existing but empty layout, which is
  // not the same as -1.
  std::array<int, 7> without, with;
};

// Where mouse mode adds a key the count rises, as in layout 1 of type 1 (10 to 11); where it takes
// over a key the count stays, as in layout 1 of type 2 (28). Layout 7 appears with mouse mode
// only, and not for type 8 or the keyboard.
const MapCase kMaps[] = {
    {1, {10, -1, 12, -1, -1, -1, -1}, {11, -1, 12, -1, -1, -1, 6}},
    {2, {28, 19, 12, -1, -1, 22, -1}, {28, 19, 12, -1, -1, 22, 6}},
    {3, {24, 12, 12, 12, -1, 22, -1}, {24, 13, 12, 12, -1, 22, 6}},
    {4, {28, 16, 12, 12, -1, 22, -1}, {29, 17, 12, 12, -1, 22, 6}},
    {5, {32, 20, 12, 12, 2, 22, -1}, {32, 20, 12, 12, 2, 22, 6}},
    {6, {32, 20, 12, 12, 2, 22, -1}, {32, 20, 12, 12, 2, 22, 6}},
    {7, {30, 19, 12, 12, -1, 22, -1}, {31, 20, 12, 12, -1, 22, 6}},
    {8, {35, 18, 13, 13, 3, -1, -1}, {35, 18, 13, 13, 3, -1, -1}},
    {0, {29, 19, -1, -1, -1, -1, -1}, {29, 19, -1, -1, -1, -1, -1}},
};

TEST_F(KeyMapsTest, EveryModelGetsItsLayoutsWithTheirKeys) {
  // Expected m_strName by layout id minus one, compared literally.
  const char* const names[] = {"MainFrame",     "Play",          "Cam-Dialog", "VideoText-Dialog",
                               "EPG-Dialog",    "MHP-Anwendung", "Mouse"};
  for (bool mouse : {false, true}) {
    Build(mouse);
    for (const MapCase& m : kMaps) {
      // The cast gives both branches the common base type, so the result refers to the fixture's
      // own table.
      CTransTable& table = m.rcType ? static_cast<CTransTable&>(m_remote) : m_keyboard;
      // Starts the row empty: type 8 has no layout 6, and one left over from type 7 would fail its
      // -1 check.
      table.ClearKeyLayouts();
      if (m.rcType)
        m_remote.InitKeyMapRC(m.rcType);
      else
        m_keyboard.InitKeyMap();
      const auto& counts = mouse ? m.with : m.without;
      for (int id = 1; id <= 7; ++id) {
        SCOPED_TRACE("RCType " + std::to_string(m.rcType) + " layout " + std::to_string(id) +
                     (mouse ? " with mouse" : ""));
        auto it = table.m_mapKeyLayouts.find(id);
        // The layout must be absent, and the iterator must not be dereferenced below.
        if (counts[id - 1] < 0) {
          EXPECT_EQ(it, table.m_mapKeyLayouts.end());
          continue;
        }
        // Fatal on purpose: the next lines dereference the iterator. A failure here ends the whole
        // test, so later rows go unchecked.
        ASSERT_NE(it, table.m_mapKeyLayouts.end());
        EXPECT_EQ(it->second->m_nLayoutID, id);
        // Type 7 alone spells the name of its mouse layout differently.
        EXPECT_EQ(it->second->m_strName, id == 7 && m.rcType == 7 ? "Mousse" : names[id - 1]);
        EXPECT_EQ(int(it->second->m_mapCommandos.size()), counts[id - 1]);
        for (const auto& [key, entry] : it->second->m_mapCommandos) {
          EXPECT_TRUE(entry->m_bEnabled);
          // Linked entries take text and group from the command layout.
          if (table.m_mapCmdLayouts.at(id)->FindCommand(entry->m_wCommand)) {
            // The key is printed in decimal on failure: 0x3010 shows as 12304.
            EXPECT_FALSE(entry->m_strText.empty()) << key;
            EXPECT_GT(entry->m_nGroup, 0) << key;
          }
          // (In the MHP layout 1020 is digit 2.)
          if (!mouse && id != 6) {
            EXPECT_NE(entry->m_wCommand, CMD_MOUSECONTROLON) << key;
          }
        }
      }
    }
  }
}

// Follows 0x37CB through the layouts: timeshift without mouse mode, with it the switch that turns
// mouse control on in layout 1 and off in layout 7, while layout 2 keeps timeshift.
TEST_F(KeyMapsTest, RcType2DigitsRedKeyAndMouseMode) {
  Build(false);
  m_remote.InitKeyMapRC(2);
  EXPECT_EQ(Keys(m_remote, 1).at(0x37C0), CMD_0);
  EXPECT_EQ(Keys(m_remote, 1).at(0x37CB), CMD_TIMESHIFT);
  EXPECT_EQ(Entry(m_remote, 1, 0x37CB)->m_strKeyName, "Red");
  EXPECT_EQ(Entry(m_remote, 1, 0x37E5)->m_strKeyName, "OK");
  EXPECT_TRUE(Entry(m_remote, 1, 0x37D0)->m_bRepeat);
  EXPECT_FALSE(Entry(m_remote, 1, 0x37FD)->m_bRepeat);

  Build(true);
  m_remote.ClearKeyLayouts();
  m_remote.InitKeyMapRC(2);
  EXPECT_EQ(Keys(m_remote, 1).at(0x37CB), CMD_MOUSECONTROLON);
  EXPECT_EQ(Entry(m_remote, 1, 0x37CB)->m_strKeyName, "");
  EXPECT_EQ(Keys(m_remote, 2).at(0x37CB), CMD_TIMESHIFT);
  EXPECT_EQ(Keys(m_remote, 7).at(0x37CB), CMD_MOUSECONTROLOFF);
  // Comparing the whole map also rules out a seventh key. The order of the list does not matter,
  // since std::map sorts by key code.
  EXPECT_EQ(Keys(m_remote, 7),
            (std::map<DWORD, WORD>{{0x37E0, CMD_MOUSEUP},
                                   {0x37E1, CMD_MOUSEDOWN},
                                   {0x37D1, CMD_MOUSELEFT},
                                   {0x37D0, CMD_MOUSERIGHT},
                                   {0x37E5, CMD_MOUSELBCLICK},
                                   {0x37CB, CMD_MOUSECONTROLOFF}}));
}

// The key counts tell the two cases apart: 0x301E is an extra key of type 1 (10 to 11), 0x3561 one
// of type 4 in layout 2 (16 to 17), but 0x3559 takes over a key of type 3, whose layout 1 stays at
// 24.
TEST_F(KeyMapsTest, MouseOnlyKeysKeepTheirLabelReplacedKeysLoseIt) {
  Build(true);
  m_remote.InitKeyMapRC(1);
  EXPECT_EQ(Entry(m_remote, 1, 0x301E)->m_wCommand, CMD_MOUSECONTROLON);
  EXPECT_EQ(Entry(m_remote, 1, 0x301E)->m_strKeyName, "RESERVED");
  m_remote.ClearKeyLayouts();
  m_remote.InitKeyMapRC(3);
  EXPECT_EQ(Entry(m_remote, 1, 0x3559)->m_wCommand, CMD_MOUSECONTROLON);
  EXPECT_EQ(Entry(m_remote, 1, 0x3559)->m_strKeyName, "");
  // The takeover is limited to layout 1; in layout 6 the same key keeps its own command even with
  // mouse mode on.
  EXPECT_EQ(Entry(m_remote, 6, 0x3559)->m_wCommand, CMD_MHP_FULL);
  m_remote.ClearKeyLayouts();
  m_remote.InitKeyMapRC(4);
  EXPECT_EQ(Entry(m_remote, 2, 0x3561)->m_strKeyName, "OPT");
}

TEST_F(KeyMapsTest, RcType1HasNoPlayLayoutAndRcType8AnswersBothHalves) {
  Build(false);
  m_remote.InitKeyMapRC(1);
  // A missing layout has a result of its own, and the lookup does not fall back to layout 1, where
  // this key is mapped.
  EXPECT_EQ(m_remote.LookupKey(2, 0x3010, 0).result, KeyLookup::NO_LAYOUT);
  EXPECT_EQ(m_remote.LookupKey(1, 0x3010, 0).command, CMD_VOLUMEUP);
  m_remote.ClearKeyLayouts();
  m_remote.InitKeyMapRC(8);
  EXPECT_EQ(m_remote.LookupKey(1, 0x3297, 0).command, CMD_SETCURRITEM);
  // Same key as 0x3297 but 0x1000 lower; both codes must give the same command.
  EXPECT_EQ(m_remote.LookupKey(1, 0x2297, 0).command, CMD_SETCURRITEM);
  EXPECT_EQ(m_remote.LookupKey(3, 0x2297, 0).command, CMD_OK);
}

TEST_F(KeyMapsTest, KeyboardMapUsesVirtualKeysAndNamesTheKeypadKeys) {
  Build(false);
  m_keyboard.InitKeyMap();
  EXPECT_EQ(Entry(m_keyboard, 1, 0x6A)->m_strKeyName, "*");
  // The label is UTF-8: these two bytes are the division sign.
  EXPECT_EQ(Entry(m_keyboard, 1, 0x6F)->m_strKeyName, "\xC3\xB7");
  EXPECT_EQ(Entry(m_keyboard, 1, 0x6A)->m_wCommand, CMD_VOLUMEUP);
  EXPECT_EQ(Entry(m_keyboard, 1, 0x6F)->m_wCommand, CMD_VOLUMEDOWN);
  EXPECT_EQ(Entry(m_keyboard, 1, 0x28)->m_strKeyName, "Down");
  // Virtual key 0x64 is keypad 4; the sum relies on the digit commands being numbered
  // consecutively.
  EXPECT_EQ(Keys(m_keyboard, 1).at(0x60 + 4), CMD_0 + 4);  // keypad digits
  EXPECT_EQ(Keys(m_keyboard, 1).count(0x34), 0u);           // the top row's are free
  EXPECT_EQ(Keys(m_keyboard, 2).at(0x56), CMD_SEEKFW);
  EXPECT_EQ(Keys(m_keyboard, 1).at(0x56), CMD_TVONOFF);
  // "T" runs a command that the main layout's catalogue lacks: unlinked, no label.
  EXPECT_EQ(Entry(m_keyboard, 1, 0x54)->m_wCommand, CMD_TREEONOFF);
  // The group comes from the command layout, so an entry without a match there stays at 0. The
  // loop over all models skips such entries for that reason.
  EXPECT_EQ(Entry(m_keyboard, 1, 0x54)->m_nGroup, 0);
}

TEST_F(KeyMapsTest, TheSettingsBuildTheMapOfTheRemoteTypeOrNone) {
  Build(false);
  glbSettings->RCType = 5;
  glbSettings->RCEmptyMap = 0;
  glbSettings->InitRemoteControl();
  // Layouts 1 to 6; without mouse mode there is no layout 7.
  EXPECT_EQ(m_remote.m_mapKeyLayouts.size(), 6u);
  EXPECT_EQ(Keys(m_remote, 1).at(0x36DE), CMD_POWER);
  EXPECT_EQ(Keys(m_remote, 1).at(0x36DF), CMD_POWER);  // two keys, one command

  // The six layouts from the call before must go, so InitRemoteControl has to drop old layouts
  // even when it builds no new ones.
  glbSettings->RCEmptyMap = 1;
  glbSettings->InitRemoteControl();
  EXPECT_TRUE(m_remote.m_mapKeyLayouts.empty());
  EXPECT_EQ(m_remote.LookupKey(1, 0x36DE, 0).result, KeyLookup::NO_LAYOUT);

  // Switched off again so that the empty table below is due to the type and not to this setting.
  glbSettings->RCEmptyMap = 0;
  // The values just outside the valid types 1 to 8. Here 0 is invalid; it stands for the keyboard
  // only in kMaps.
  for (int type : {0, 9}) {
    glbSettings->RCType = type;
    // A new capture for each type, so the message traced for 0 cannot satisfy the check for 9.
    TraceCapture trace;
    glbSettings->InitRemoteControl();
    EXPECT_TRUE(m_remote.m_mapKeyLayouts.empty());
    EXPECT_TRUE(trace.Contains("No valid RC Type!"));
  }
}

}  // namespace
}  // namespace remote_test
