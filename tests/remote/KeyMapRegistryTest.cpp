// The stored key maps: the values a save writes, what a load reads back (also after smaller
// saves, with mouse mode switched off, and from damaged values), and the entry text.
#include "platform/registry/Registry.h"
#include "seams/CommandCodes.h"
#include "remote/KeyMapRegistry.h"
#include "tests/common/TraceCapture.h"
#include "tests/remote/RemoteTestSupport.h"

namespace remote_test {
namespace {

using testing_support::TraceCapture;

class KeyMapRegistryTest : public RemoteTest {
 protected:
  std::string Value(int layout, int index) {
    std::string text;
    return ReadKeyMapValue(layout, index, RemoteKey(), text) ? text : "<none>";
  }
  void Write(int layout, int index, const std::string& text) {
    ASSERT_TRUE(WriteKeyMapValue(layout, index, RemoteKey(), text));
  }
  // A key layout of `count` keys 0x3000.. on volume up, the first `disabled` of them disabled.
  void MakeLayout(int id, int count, int disabled) {
    auto layout = std::make_unique<CCmdLayout>("", id);
    for (int i = 0; i < count; ++i)
      m_remote.AddNewRCCommando(*layout, DWORD(0x3000 + i), "K" + std::to_string(i),
                                CMD_VOLUMEUP, "", FALSE, i >= disabled, 0);
    m_remote.m_mapKeyLayouts[id] = std::move(layout);
  }
  size_t ValueCount() {
    platform::RegKey key;
    if (platform::RegKey::Open(platform::RegRoot::CurrentUser, RemoteKey(), key)) return 0;
    platform::RegKeyInfo info;
    key.QueryInfo(info);
    return info.values;
  }
};

TEST_F(KeyMapRegistryTest, SaveWritesCountsAndTheEnabledEntries) {
  Build(false);
  m_remote.InitKeyMapRC(2);
  m_remote.Save(RemoteKey());
  EXPECT_EQ(Value(0, 0), "4");  // layouts 1, 2, 3 and 6
  EXPECT_EQ(Value(1, 0), "28");
  EXPECT_EQ(Value(6, 0), "22");
  // Entries in key order: 0x37C0..0x37C9 come first, then 0x37CB, 0x37CC, 0x37CF, 0x37D0.
  EXPECT_EQ(Value(1, 14), "0x000037D0;Key_000037D0;133;1");
  EXPECT_EQ(Value(1, 1), "0x000037C0;0;1000;0");
  EXPECT_EQ(Value(1, 11), "0x000037CB;Red;190;0");
  EXPECT_EQ(Value(1, 28), "0x000037FD;Key_000037FD;1015;0");
  EXPECT_EQ(Value(1, 29), "<none>");
  EXPECT_EQ(Value(7, 0), "<none>");
  // The table shows what was stored.
  EXPECT_EQ(Entry(m_remote, 1, 0x37D0)->m_strKeyName, "Key_000037D0");
}

TEST_F(KeyMapRegistryTest, LabelSeparatorsBecomeUnderscoresAlsoInTheTable) {
  Build(false);
  auto layout = std::make_unique<CCmdLayout>("", 1);
  m_remote.AddNewRCCommando(*layout, 0x3010, "A;B", CMD_VOLUMEUP, "", TRUE, TRUE, 0);
  m_remote.m_mapKeyLayouts[1] = std::move(layout);
  m_remote.Save(RemoteKey());
  EXPECT_EQ(Value(1, 1), "0x00003010;A_B;133;1");
  EXPECT_EQ(Entry(m_remote, 1, 0x3010)->m_strKeyName, "A_B");
  ASSERT_TRUE(m_remote.Load(RemoteKey()));
  EXPECT_EQ(Entry(m_remote, 1, 0x3010)->m_strKeyName, "A_B");
  EXPECT_TRUE(Entry(m_remote, 1, 0x3010)->m_bRepeat);
}

TEST_F(KeyMapRegistryTest, DisabledEntriesAreCountedButNotStored) {
  Build(false);
  MakeLayout(1, 12, 2);
  m_remote.Save(RemoteKey());
  EXPECT_EQ(Value(1, 0), "12");
  EXPECT_EQ(Value(1, 10), "0x0000300B;K11;133;0");
  EXPECT_EQ(Value(1, 11), "<none>");
  ASSERT_TRUE(m_remote.Load(RemoteKey()));
  EXPECT_EQ(Keys(m_remote, 1).size(), 10u);
  EXPECT_EQ(Keys(m_remote, 1).count(0x3000), 0u);
}

TEST_F(KeyMapRegistryTest, KeysRemovedSinceTheLastSaveStayRemoved) {
  Build(false);
  MakeLayout(1, 12, 0);
  MakeLayout(4, 3, 0);
  m_remote.Save(RemoteKey());
  EXPECT_EQ(Value(1, 12), "0x0000300B;K11;133;0");
  // Ten of twelve enabled, layout 4 gone: nothing of the earlier save may come back.
  m_remote.ClearKeyLayouts();
  MakeLayout(1, 12, 2);
  m_remote.Save(RemoteKey());
  EXPECT_EQ(ValueCount(), 1u + 1u + 10u);
  ASSERT_TRUE(m_remote.Load(RemoteKey()));
  EXPECT_EQ(Keys(m_remote, 1).size(), 10u);
  EXPECT_EQ(m_remote.m_mapKeyLayouts.count(4), 0u);
}

TEST_F(KeyMapRegistryTest, LayoutsComeBackUnderTheirOwnIds) {
  Build(true);
  m_remote.InitKeyMapRC(1);  // layouts 1, 3 and 7
  const auto before = std::vector{Keys(m_remote, 1), Keys(m_remote, 3), Keys(m_remote, 7)};
  m_remote.Save(RemoteKey());
  EXPECT_EQ(Value(0, 0), "3");
  m_remote.ClearKeyLayouts();
  ASSERT_TRUE(m_remote.Load(RemoteKey()));
  EXPECT_EQ(m_remote.m_mapKeyLayouts.size(), 3u);
  EXPECT_EQ((std::vector{Keys(m_remote, 1), Keys(m_remote, 3), Keys(m_remote, 7)}), before);
  // Linked again: texts and groups from the command layouts, labels and repeat from the store.
  const CRCCommando* up = Entry(m_remote, 7, 0x3020);
  EXPECT_EQ(up->m_strKeyName, "CH+");
  EXPECT_TRUE(up->m_bRepeat);
  EXPECT_EQ(up->m_nGroup, 6);
  EXPECT_EQ(up->m_strText, glbLangMaster.LocalizeString("IDS_CMD_MOUSEUP"));
  EXPECT_EQ(m_remote.m_mapKeyLayouts.at(7)->m_strName, "");
}

TEST_F(KeyMapRegistryTest, WithoutMouseModeItsKeysAreNotLoaded) {
  Build(true);
  m_remote.InitKeyMapRC(2);
  m_remote.Save(RemoteKey());
  Build(false);
  ASSERT_TRUE(m_remote.Load(RemoteKey()));
  EXPECT_EQ(m_remote.m_mapKeyLayouts.count(7), 0u);
  EXPECT_EQ(Keys(m_remote, 1).count(0x37CB), 0u);  // the mouse switch of layout 1
  EXPECT_EQ(Keys(m_remote, 2).at(0x37CB), CMD_TIMESHIFT);
  EXPECT_EQ(Keys(m_remote, 6).at(0x37C2), CMD_MHP_0 + 2);  // 1020 is a digit here
}

TEST_F(KeyMapRegistryTest, EntryTexts) {
  struct Case {
    const char* text;
    bool ok;
    DWORD key;
    const char* label;
    WORD command;
    BOOL repeat;
  } cases[] = {
      {"0x3010;VOL+;0x85;1", true, 0x3010, "VOL+", 133, TRUE},
      {"12304;VOL+;133;2", true, 0x3010, "VOL+", 133, FALSE},
      {";;0x3010;;VOL+;;133;;1;;", true, 0x3010, "VOL+", 133, TRUE},  // runs count as one
      {"030020;A;0205;1", true, 030020, "A", 133, TRUE},             // octal
      {"0xFFFFFFFF;Big;70000;0", true, 0xFFFFFFFF, "Big", 70000 & 0xFFFF, FALSE},
      {"0x80000001;High;133;1;extra", true, 0x80000001, "High", 133, TRUE},
      {"0x3010;;133;1", false, 0, "", 0, FALSE},  // three fields after splitting
      {"0x3010;VOL+;133", false, 0, "", 0, FALSE},
      {"", false, 0, "", 0, FALSE},
      {"0x100000000;X;133;1", false, 0, "", 0, FALSE},  // beyond 32 bits
      {"-5;X;133;1", false, 0, "", 0, FALSE},
      {"12ab;X;133;1", false, 0, "", 0, FALSE},
      {"0x3010;X;cmd;1", false, 0, "", 0, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    KeyMapEntry entry;
    ASSERT_EQ(ParseKeyMapEntry(c.text, entry) != 0, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(entry.keyCode, c.key);
    EXPECT_EQ(entry.label, c.label);
    EXPECT_EQ(entry.command, c.command);
    EXPECT_EQ(entry.repeat, c.repeat);
  }
  EXPECT_EQ(FormatKeyMapEntry(0x80000001, StoredKeyLabel(0x80000001, ""), 65535, TRUE),
            "0x80000001;Key_80000001;65535;1");
}

TEST_F(KeyMapRegistryTest, DamagedValuesAreSkippedAndTheRestLoads) {
  Build(false);
  EXPECT_FALSE(m_remote.Load(RemoteKey()));  // no key
  Write(0, 0, "0");
  Write(1, 0, "1");
  Write(1, 1, "0x3010;VOL+;133;1");
  EXPECT_FALSE(m_remote.Load(RemoteKey()));  // nothing stored, says 00_000
  Write(0, 0, "junk");
  EXPECT_FALSE(m_remote.Load(RemoteKey()));

  const std::string longLabel(600, 'L');
  Write(0, 0, "2");
  Write(1, 0, "2000000000");  // far more than can be named
  Write(1, 2, "0x3011;" + longLabel + ";134;1");
  Write(1, 3, "nonsense");
  Write(1, 7, "0x90000000;Top;1015;0");
  Write(2, 0, "4");  // no value present: the layout is not stored
  Write(3, 0, "1");
  Write(3, 1, "0x3010;;133;1");  // present but unreadable: the layout counts as read
  TraceCapture trace;
  ASSERT_TRUE(m_remote.Load(RemoteKey()));
  EXPECT_TRUE(trace.Contains("CTransTable::Load() layout 1 names 2000000000 keys"));
  EXPECT_TRUE(trace.Contains("01_003: not a key entry"));
  EXPECT_EQ(Keys(m_remote, 1),
            (std::map<DWORD, WORD>{{0x3010, 133}, {0x3011, 134}, {0x90000000, 1015}}));
  EXPECT_EQ(Entry(m_remote, 1, 0x3011)->m_strKeyName, longLabel);
  EXPECT_EQ(m_remote.m_mapKeyLayouts.count(2), 0u);
  ASSERT_EQ(m_remote.m_mapKeyLayouts.count(3), 1u);
  EXPECT_TRUE(m_remote.m_mapKeyLayouts.at(3)->m_mapCommandos.empty());

  // Saved and loaded again, the high key keeps all 32 bits.
  m_remote.Save(RemoteKey());
  EXPECT_EQ(Value(1, 3), "0x90000000;Top;1015;0");
  ASSERT_TRUE(m_remote.Load(RemoteKey()));
  EXPECT_EQ(Keys(m_remote, 1).at(0x90000000), 1015);
}

TEST_F(KeyMapRegistryTest, ExpandableStringsAreReadAndOtherTypesAreNot) {
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Create(platform::RegRoot::CurrentUser, RemoteKey(), key),
            platform::REG_OK);
  const char text[] = "0x3010;VOL+;133;1";
  key.SetValue("01_001", platform::REG_TYPE_EXPAND_SZ, text, sizeof text);
  const DWORD number = 5;
  key.SetValue("01_002", platform::REG_TYPE_DWORD, &number, sizeof number);
  std::string read;
  EXPECT_TRUE(ReadKeyMapValue(1, 1, RemoteKey(), read));
  EXPECT_EQ(read, text);
  EXPECT_FALSE(ReadKeyMapValue(1, 2, RemoteKey(), read));
  EXPECT_FALSE(ReadKeyMapValue(1, 3, RemoteKey(), read));
}

}  // namespace
}  // namespace remote_test
