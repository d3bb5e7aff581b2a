// The command layouts, the rules of adding a key to a key layout, and what a key comes to in the
// layout of the situation.
#include <algorithm>

#include "seams/CommandCodes.h"
#include "tests/common/TraceCapture.h"
#include "tests/remote/RemoteTestSupport.h"

namespace remote_test {
namespace {

using testing_support::TraceCapture;

// gtest constructs the fixture anew for each test, so a change to m_remote or m_keyboard in one
// test does not reach the next.
class TransTableTest : public RemoteTest {};

// Both settings are built on the same two tables, so the second pass also checks that a build
// replaces the layouts of the first: layout 1 must hold 56 entries then, not 55 + 56.
TEST_F(TransTableTest, CommandLayoutsFollowTheMouseSetting) {
  struct Case {
    int id;
    const char* name;
    // Entries expected with the mouse setting off and on; 0 means that the layout must be absent
    // from the map, not present and empty.
    size_t without, with;
  } cases[] = {
      {1, "MainFrame", 55, 56},    {2, "Playing", 34, 35},       {3, "Cam-Dialog", 13, 13},
      {4, "VideoText-Dialog", 13, 13}, {5, "EPG-Dialog", 3, 3}, {6, "MHP-Anwendung", 22, 22},
      {7, "MouseControl", 0, 6},
  };
  for (bool mouse : {false, true}) {
    Build(mouse);
    // The casts give both pointers one type; without them the braced list has no common element
    // type and the loop does not compile.
    for (CTransTable* table : {static_cast<CTransTable*>(&m_remote),
                               static_cast<CTransTable*>(&m_keyboard)}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (mouse ? " with mouse" : ""));
        auto it = table->m_mapCmdLayouts.find(c.id);
        const size_t expected = mouse ? c.with : c.without;
        if (expected == 0) {
          EXPECT_EQ(it, table->m_mapCmdLayouts.end());
          continue;
        }
        ASSERT_NE(it, table->m_mapCmdLayouts.end());
        EXPECT_EQ(it->second->m_strName, c.name);
        EXPECT_EQ(it->second->m_mapCommandos.size(), expected);
        // Keyed by ordinal 1..N, none enabled.
        DWORD ordinal = 0;
        for (const auto& [key, entry] : it->second->m_mapCommandos) {
          // This relies on the map walking its keys in ascending order. A gap then fails at once:
          // keys 1, 2, 4 would compare 4 with 3 at the third entry.
          EXPECT_EQ(key, ++ordinal);
          EXPECT_FALSE(entry->m_bEnabled);
        }
        // 1020 is the mouse switch in layouts 1 and 2, an MHP digit in layout 6.
        const bool has1020 = it->second->FindCommand(CMD_MOUSECONTROLON) != nullptr;
        // The switch accounts for the step from 55 to 56 in layout 1 and from 34 to 35 in layout
        // 2. Layout 7 has six entries with the mouse on, but this command is not one of them.
        EXPECT_EQ(has1020, c.id == 6 || (mouse && (c.id == 1 || c.id == 2)));
      }
    }
  }
}

TEST_F(TransTableTest, CommandEntriesCarryTextGroupAndOnlyTheVolumeOfPlayingRepeats) {
  Build(true);
  for (const auto& [id, layout] : m_remote.m_mapCmdLayouts)
    for (const auto& [key, entry] : layout->m_mapCommandos) {
      SCOPED_TRACE(std::to_string(id) + "/" + std::to_string(entry->m_wCommand));
      EXPECT_FALSE(entry->m_strText.empty()) << entry->m_strLangKey;
      EXPECT_GE(entry->m_nGroup, 1);
      EXPECT_LE(entry->m_nGroup, 9);
      // This is the flag of the command layout. A key entry gets its own from the argument of
      // AddNewRCCommando, so a volume key can repeat in key layout 1 although the command entry
      // there says no.
      const bool repeat = id == 2 && (entry->m_wCommand == CMD_VOLUMEUP ||
                                      entry->m_wCommand == CMD_VOLUMEDOWN);
      EXPECT_EQ(entry->m_bRepeat != 0, repeat);
    }
  const CCmdLayout& main = *m_remote.m_mapCmdLayouts.at(1);
  EXPECT_EQ(main.FindCommand(CMD_VOLUMEUP)->m_strLangKey, "IDS_CMD_VOLUMEUP");
  EXPECT_EQ(main.FindCommand(CMD_VOLUMEUP)->m_nGroup, 4);
  EXPECT_EQ(main.FindCommand(CMD_POWER)->m_nGroup, 9);
  EXPECT_EQ(main.FindCommand(CMD_0 + 7)->m_nGroup, 8);
  const CCmdLayout& mhp = *m_remote.m_mapCmdLayouts.at(6);
  // The MHP commands have codes of their own but share the language keys of the ordinary commands,
  // so a renamed text key affects both.
  EXPECT_EQ(mhp.FindCommand(CMD_MHP_0 + 2)->m_strLangKey, "IDS_CMD_2");
  EXPECT_EQ(mhp.FindCommand(CMD_MHP_MUTE)->m_strLangKey, "IDS_CMD_TOGGLEMUTE");
  EXPECT_EQ(mhp.FindCommand(CMD_MHP_FULL)->m_strLangKey, "IDS_CMD_FULLONOFF");
  EXPECT_EQ(m_remote.m_mapCmdLayouts.at(3)->FindCommand(CMD_CLOSE)->m_strText,
            glbLangMaster.LocalizeString("IDS_CMD_CLOSE"));
}

// The build with the mouse must come first: on a fresh table the absence of layout 7 would not
// show that a rebuild removes it.
TEST_F(TransTableTest, RebuildingTheCommandLayoutsWithoutMouseDropsLayoutSeven) {
  Build(true);
  ASSERT_EQ(m_remote.m_mapCmdLayouts.count(7), 1u);
  Build(false);
  EXPECT_EQ(m_remote.m_mapCmdLayouts.count(7), 0u);
  EXPECT_EQ(m_remote.m_mapCmdLayouts.at(1)->m_mapCommandos.size(), 55u);
}

TEST_F(TransTableTest, AKeyIsStoredOnceAndOneCommandMayHaveSeveralKeys) {
  Build(false);
  // A key layout outside the table's maps; its id 1 alone decides which command layout the added
  // entries are looked up in.
  CCmdLayout layout("", 1);
  TraceCapture trace;
  m_remote.AddNewRCCommando(layout, 0x37C0, "x", CMD_SETLASTITEM, "", FALSE, TRUE, 0);
  // The same key again: the later command replaces the earlier one. The warning is about a command
  // that already has a key, and CMD_0 has none yet, so nothing is traced.
  m_remote.AddNewRCCommando(layout, 0x37C0, "0", CMD_0, "", FALSE, TRUE, 0);
  EXPECT_EQ(layout.m_mapCommandos.size(), 1u);
  EXPECT_EQ(layout.m_mapCommandos.at(0x37C0)->m_wCommand, CMD_0);
  EXPECT_FALSE(trace.Contains("CommandID already exist"));

  m_remote.AddNewRCCommando(layout, 0x37D0, "Vol+", CMD_VOLUMEUP, "", TRUE, TRUE, 0);
  m_remote.AddNewRCCommando(layout, 0x36D0, "Vol+", CMD_VOLUMEUP, "", TRUE, TRUE, 0);
  EXPECT_EQ(layout.m_mapCommandos.size(), 3u);
  const auto lines = trace.Lines();
  // The capture spans all four adds, and just the last one brings a command already in the layout.
  // It is warned about and still stored, which makes three keys: 0x37C0, 0x37D0 and 0x36D0.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("CCmdLayout::AddNewRCCommando: Warnung! CommandID "
                                          "already exist!!!!") != std::string::npos;
                          }),
            1);
}

TEST_F(TransTableTest, AnEntryTakesTextAndGroupFromItsCommandLayoutOrHasNone) {
  Build(false);
  CCmdLayout layout("", 2);
  // The empty language key and group 0 passed here are overridden by the command layout's values,
  // while the label, the repeat flag and the enabled flag come from the arguments.
  m_remote.AddNewRCCommando(layout, 0x3010, "VOL+", CMD_VOLUMEUP, "", TRUE, TRUE, 0);
  // In no command layout of id 2: the arguments' language key and group, no label, no text.
  m_remote.AddNewRCCommando(layout, 0x3011, "TXT", CMD_TELETEXT_ON, "", FALSE, TRUE, 0);
  const CRCCommando& linked = *layout.m_mapCommandos.at(0x3010);
  EXPECT_EQ(linked.m_strKeyName, "VOL+");
  EXPECT_EQ(linked.m_strLangKey, "IDS_CMD_VOLUMEUP");
  EXPECT_EQ(linked.m_strText, glbLangMaster.LocalizeString("IDS_CMD_VOLUMEUP"));
  EXPECT_EQ(linked.m_nGroup, 4);
  EXPECT_TRUE(linked.m_bRepeat);
  EXPECT_TRUE(linked.m_bEnabled);
  EXPECT_EQ(linked.m_dwKeyCode, 0x3010u);
  const CRCCommando& unlinked = *layout.m_mapCommandos.at(0x3011);
  EXPECT_EQ(unlinked.m_strKeyName, "");
  EXPECT_EQ(unlinked.m_strText, "");
  EXPECT_EQ(unlinked.m_nGroup, 0);
  EXPECT_EQ(unlinked.m_wCommand, CMD_TELETEXT_ON);

  // A layout id without command layout: the look-up is traced, the entry unlinked.
  CCmdLayout mouse("", 7);
  TraceCapture trace;
  // Build(false) leaves the table without command layout 7, so the look-up fails; the key is
  // stored all the same, with the group 0 of the argument.
  m_remote.AddNewRCCommando(mouse, 0x3020, "CH+", CMD_MOUSEUP, "", TRUE, TRUE, 0);
  EXPECT_TRUE(trace.Contains("CTransTable::FindLayout() LayoutID: 7 not found"));
  EXPECT_EQ(mouse.m_mapCommandos.at(0x3020)->m_nGroup, 0);
}

TEST_F(TransTableTest, AKeyComesToTheCommandOfTheLayoutOfTheSituation) {
  Build(true);
  // Called after Build because an entry takes its text and group from the command layout at the
  // moment it is added.
  m_remote.InitKeyMapRC(2);
  // A disabled entry is no entry.
  m_remote.m_mapKeyLayouts.at(1)->m_mapCommandos.at(0x37CC)->m_bEnabled = FALSE;
  struct Case {
    int layout;
    DWORD key;
    // The repeat count of the message: 0 is a new press, anything above it a held key that needs
    // the entry's repeat flag.
    int repeat;
    KeyLookup::Result result;
    WORD command;
  } cases[] = {
      {1, 0x37D0, 0, KeyLookup::COMMAND, CMD_VOLUMEUP},
      {1, 0x37D0, 3, KeyLookup::COMMAND, CMD_VOLUMEUP},          // repeat allowed
      {1, 0x37FD, 0, KeyLookup::COMMAND, CMD_POWEROFF},
      {1, 0x37FD, 1, KeyLookup::REPEAT_DROPPED, 0},               // no repeat flag
      {1, 0x37CB, 0, KeyLookup::COMMAND, CMD_MOUSECONTROLON},     // mouse mode on
      {2, 0x37CB, 0, KeyLookup::COMMAND, CMD_TIMESHIFT},
      {7, 0x37CB, 0, KeyLookup::COMMAND, CMD_MOUSECONTROLOFF},
      {7, 0x37E0, 5, KeyLookup::COMMAND, CMD_MOUSEUP},
      {3, 0x37C5, 0, KeyLookup::COMMAND, CMD_0 + 5},
      {6, 0x37C2, 0, KeyLookup::COMMAND, CMD_MHP_0 + 2},
      {1, 0x37CC, 0, KeyLookup::NO_ENTRY, 0},                     // disabled
      {1, 0x1234, 0, KeyLookup::NO_ENTRY, 0},
      {1, 0x100037D0, 0, KeyLookup::NO_ENTRY, 0},  // the window looks up 16 bits only
      {4, 0x37C0, 0, KeyLookup::NO_LAYOUT, 0},     // RCType 2 has no teletext layout
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.layout) + "/" + std::to_string(c.key));
    const KeyLookup lookup = m_remote.LookupKey(c.layout, c.key, c.repeat);
    EXPECT_EQ(lookup.result, c.result);
    EXPECT_EQ(lookup.command, c.command);
    // The layout is also returned when the key has no entry or its repeat is dropped; it is null
    // just when no layout has the id.
    EXPECT_EQ(lookup.layout != nullptr, c.result != KeyLookup::NO_LAYOUT);
  }
  TraceCapture trace;
  EXPECT_EQ(m_remote.LookupKey(5, 0x37E5, 0).result, KeyLookup::NO_LAYOUT);
  EXPECT_TRUE(trace.Contains("LayoutID: 5 not found"));
  // A dropped repeat gives command 0 but still carries the entry, so a caller can read the text of
  // the held key.
  EXPECT_EQ(m_remote.LookupKey(1, 0x37FD, 1).entry->m_strText,
            glbLangMaster.LocalizeString("IDS_CMD_POWEROFF"));
}

TEST_F(TransTableTest, TheKeyPagesCopiesGoBackIntoTheTable) {
  // The pages' working copy: new layouts with Copy and CopyCommandos, disabled entries left out.
  Build(false);
  m_keyboard.InitKeyMap();
  m_keyboard.m_mapKeyLayouts.at(1)->m_mapCommandos.at(0x49)->m_bEnabled = FALSE;
  LayoutMap copy;
  for (const auto& [id, layout] : *m_keyboard.GetKeyLayouts()) {
    // The map owns its layouts through unique_ptr, so each one is copied into a new object;
    // pointers to the originals would dangle after ClearKeyLayouts.
    auto c = std::make_unique<CCmdLayout>();
    c->Copy(*layout);
    // Disabled entries are filtered here, which is why 0x49 does not come back with the copy.
    c->CopyCommandos(layout->m_mapCommandos);
    copy[id] = std::move(c);
  }
  m_keyboard.ClearKeyLayouts();
  EXPECT_TRUE(m_keyboard.m_mapKeyLayouts.empty());
  // Ownership moves into the table, leaving null pointers in the working copy, which must not be
  // used afterwards.
  for (auto& [id, layout] : copy) (*m_keyboard.GetKeyLayouts())[id] = std::move(layout);
  // NO_ENTRY rather than NO_LAYOUT shows that layout 1 itself returned; the 28 entries counted
  // below are without 0x49.
  EXPECT_EQ(m_keyboard.LookupKey(1, 0x49, 0).result, KeyLookup::NO_ENTRY);
  EXPECT_EQ(m_keyboard.LookupKey(1, 0x4D, 0).command, CMD_TOGGLEMUTE);
  EXPECT_EQ(m_keyboard.m_mapKeyLayouts.at(1)->m_mapCommandos.size(), 28u);
}

}  // namespace
}  // namespace remote_test
