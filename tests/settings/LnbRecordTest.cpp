// LNB records: copy, switch-input setting, their registry form and the stored LNB map.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/system/Registry.h"
#include "platform/registry/Registry.h"
#include "settings/BDASettings.h"
#include "settings/Lnb.h"
#include "tests/settings/TraceLevels.h"

namespace {

using settings_test::AnyContains;
using settings_test::LinesAtLevel;

// A record with every field away from its default.
void FillOdd(CLnb& lnb) {
  lnb.LowOscillator = 5150000;
  // One more than the low oscillator, so a mix-up of the two fields shows in the comparison.
  lnb.HighOscillator = 5150001;
  lnb.LNBSwitch = 0x7FFFFFFF;
  // The range code that SetDiseqcPos gives for input 3 with type 2, matching TypeDiseqcPos and
  // TypeDiseqc below.
  lnb.PositionOption = 257;
  // Tenths of a degree counted eastward: 0.8° west is 360 - 0.8 = 359.2° east, hence 3592.
  lnb.OrbitalPos = 3592;
  lnb.DiseqcType = 2;
  lnb.LnbName = "Thor 0.8°W";
  lnb.Use22kHz = 0;
  lnb.LNBType = 1;
  lnb.TypeDiseqcPos = 3;
  lnb.TypeDiseqc = 2;
  lnb.Repeat = 2;
  lnb.ToneBurst = 1;
}

// Compares the fields that survive a save and a load. Use22kHz and ToneBurst are left out because
// Save does not write them, so tests that care about them check them separately.
void ExpectStoredFieldsEqual(const CLnb& a, const CLnb& b) {
  EXPECT_EQ(a.LowOscillator, b.LowOscillator);
  EXPECT_EQ(a.HighOscillator, b.HighOscillator);
  EXPECT_EQ(a.LNBSwitch, b.LNBSwitch);
  EXPECT_EQ(a.PositionOption, b.PositionOption);
  EXPECT_EQ(a.OrbitalPos, b.OrbitalPos);
  EXPECT_EQ(a.DiseqcType, b.DiseqcType);
  EXPECT_EQ(a.LnbName, b.LnbName);
  EXPECT_EQ(a.LNBType, b.LNBType);
  EXPECT_EQ(a.TypeDiseqcPos, b.TypeDiseqcPos);
  EXPECT_EQ(a.TypeDiseqc, b.TypeDiseqc);
  EXPECT_EQ(a.Repeat, b.Repeat);
}

TEST(LnbRecord, CopyTakesEveryFieldAndTheDefaultsAreTheLnbOfAUniversalLnb) {
  CLnb fresh;
  EXPECT_EQ(fresh.LowOscillator, 9750000);
  EXPECT_EQ(fresh.HighOscillator, 10600000);
  EXPECT_EQ(fresh.LNBSwitch, 11700000);
  EXPECT_EQ(fresh.OrbitalPos, 0xFFFF);
  EXPECT_EQ(fresh.Use22kHz, 1);
  CLnb odd;
  FillOdd(odd);
  CLnb copy;
  // Copy returns the record it was called on, which the equal addresses prove.
  EXPECT_EQ(&copy.Copy(odd), &copy);
  ExpectStoredFieldsEqual(copy, odd);
  EXPECT_EQ(copy.Use22kHz, 0);
  EXPECT_EQ(copy.ToneBurst, 1);
}

// With type 2 the code holds the input's low bit in the low byte and its high bit in the next one:
// input 2 gives 256 and input 3 gives 256 + 1 = 257. With type 1, input 1 gives 1, and type 0
// gives -1 whatever the input.
TEST(LnbRecord, SwitchInputSetsTheRangeCodeAndTheMode) {
  struct Case {
    int input, type, option;
  } cases[] = {{0, 2, 0}, {1, 2, 1}, {2, 2, 256}, {3, 2, 257}, {1, 1, 1}, {3, 0, -1}};
  for (const auto& c : cases) {
    CLnb lnb;
    lnb.SetDiseqcPos(c.input, c.type);
    EXPECT_EQ(lnb.PositionOption, c.option) << c.input << "/" << c.type;
    EXPECT_EQ(lnb.TypeDiseqcPos, c.input);
    EXPECT_EQ(lnb.TypeDiseqc, c.type);
  }
  CLnb lnb;
  lnb.SetDiseqcPos(2, 2);
  // Input 4 is beyond the four inputs of type 2. The error is logged and the range code stays at
  // 256 from input 2, yet TypeDiseqcPos already takes the 4, so the two fields no longer match
  // after a refused input.
  auto lines = LinesAtLevel(1, [&] { lnb.SetDiseqcPos(4, 2); });
  EXPECT_TRUE(AnyContains(lines, "CLnb::SetDiseqcPos() Invalid DiseqcPos!"));
  EXPECT_EQ(lnb.PositionOption, 256);  // kept
  EXPECT_EQ(lnb.TypeDiseqcPos, 4);
  lnb.SetDiseqcPos(-1, 0);
  EXPECT_EQ(lnb.PositionOption, -1);
  lnb.SetRepeat(2);
  EXPECT_EQ(lnb.Repeat, 2);
}

// Both ends of the circle count as valid, 0 and 3600 tenths of a degree. 0xFFFF, the position of a
// new record, does not, so an unset record can be told from a placed one.
TEST(LnbRecord, ValidOrbitalPositions) {
  EXPECT_TRUE(IsValidOrbitalPos(0));
  EXPECT_TRUE(IsValidOrbitalPos(3600));
  EXPECT_FALSE(IsValidOrbitalPos(3601));
  EXPECT_FALSE(IsValidOrbitalPos(0xFFFF));
}

// Tests one record under a fixed key. The raw registry access in m_registry checks what Save wrote
// without relying on Load, and plants values that Save would not write.
class LnbRegistry : public ::testing::Test {
 protected:
  static constexpr const char* kKey = "SOFTWARE\\Korvalen\\Lumivox\\PCI2_S_0_1079\\Settings\\Lnb";
  static std::string Sub(const std::string& name) { return std::string(kKey) + "\\" + name; }
  // Every test starts without the key, whatever ran before it in this process.
  void SetUp() override { platform::DeleteKeyTree(platform::RegRoot::CurrentUser, kKey); }

  CRegistry m_registry;
};

TEST_F(LnbRegistry, SavedRecordLoadsBackWithoutTheUnstoredFields) {
  CLnb odd;
  FillOdd(odd);
  ASSERT_TRUE(odd.Save(kKey, "LNB4_3592"));
  DWORD raw = 0;
  ASSERT_TRUE(m_registry.ReadDWORD(Sub("LNB4_3592"), "LNBSwitch", raw));
  EXPECT_EQ(raw, 0x7FFFFFFFu);
  // A false result means the value is absent, so these two fields cannot come back from the
  // registry.
  EXPECT_FALSE(m_registry.ReadDWORD(Sub("LNB4_3592"), "Use22kHz", raw));
  EXPECT_FALSE(m_registry.ReadDWORD(Sub("LNB4_3592"), "ToneBurst", raw));

  CLnb loaded;
  loaded.Load(kKey, "LNB4_3592");
  ExpectStoredFieldsEqual(loaded, odd);
  // The loaded record was new, so it shows the defaults 1 and 0 where the saved one had 0 and 1.
  EXPECT_EQ(loaded.Use22kHz, 1);
  EXPECT_EQ(loaded.ToneBurst, 0);
}

TEST_F(LnbRegistry, MissingOrMistypedValuesKeepTheFieldsButResetTheSwitchFields) {
  // 0x100C0 is wider than the 16-bit position: cutting off the upper half leaves 0xC0, or 192.
  ASSERT_TRUE(m_registry.WriteDWORD(Sub("LNB1_192"), "OrbitalPos", 0x100C0));
  ASSERT_TRUE(m_registry.WriteString(Sub("LNB1_192"), "LowOscillator", "9750000"));
  CLnb lnb;
  FillOdd(lnb);
  lnb.Load(kKey, "LNB1_192");
  EXPECT_EQ(lnb.OrbitalPos, 0xC0);           // the low 16 bits of the stored DWORD
  EXPECT_EQ(lnb.LowOscillator, 5150000);     // a string is no oscillator
  EXPECT_EQ(lnb.LnbName, "Thor 0.8°W");
  EXPECT_EQ(lnb.Repeat, 2);
  // These three fields fall back to 0 when their values are missing, although FillOdd had set them
  // to 1, 3 and 2. Repeat, also missing, keeps its 2.
  EXPECT_EQ(lnb.LNBType, 0);
  EXPECT_EQ(lnb.TypeDiseqcPos, 0);
  EXPECT_EQ(lnb.TypeDiseqc, 0);
}

TEST_F(LnbRegistry, EmptyKeyOrNameReadsAndWritesNothing) {
  CLnb lnb;
  FillOdd(lnb);
  auto lines = LinesAtLevel(1, [&] {
    lnb.Load("", "LNB1_192");
    lnb.Load(kKey, "");
  });
  EXPECT_TRUE(AnyContains(lines, "CLnb::Load() failed!"));
  // The refused load returns before the reset of the switch fields, so LNBType is still 1.
  EXPECT_EQ(lnb.LNBType, 1);
  lines = LinesAtLevel(1, [&] { EXPECT_FALSE(lnb.Save(kKey, "")); });
  EXPECT_TRUE(AnyContains(lines, "CLnb::Save()"));
  // SetUp deleted the key, so its absence shows that the refused save did not even create the
  // parent.
  EXPECT_FALSE(m_registry.KeyExists(platform::RegRoot::CurrentUser, kKey));
}

class LnbMapStore : public ::testing::Test {
 protected:
  void SetUp() override { m_settings.m_strRegistryKey = "PCI2_S_0_1079"; }
  // The settings object takes over the record; the returned pointer only lets the caller go on
  // setting it up, as with SetDiseqcPos below.
  CLnb* Add(CBDASettings& settings, const std::string& key, WORD position) {
    auto lnb = std::make_unique<CLnb>();
    lnb->OrbitalPos = position;
    lnb->LnbName = key;
    CLnb* raw = lnb.get();
    settings.SetLnbAt(key, std::move(lnb));
    return raw;
  }
  std::string Value(const std::string& name) {
    // The marker keeps an absent value apart from one stored as empty text.
    std::string text;
    return m_registry.ReadString(m_settings.GetLnbKey(), name, text) ? text : "<missing>";
  }
  bool HasSubkey(const std::string& name) {
    return m_registry.KeyExists(platform::RegRoot::CurrentUser,
                                (m_settings.GetLnbKey() + "\\" + name).c_str());
  }

  CBDASettings m_settings;
  CRegistry m_registry;
};

TEST_F(LnbMapStore, SavedMapLoadsBackWithTheDummyInFront) {
  EXPECT_EQ(m_settings.GetLnbKey(), "SOFTWARE\\Korvalen\\Lumivox\\PCI2_S_0_1079\\Settings\\Lnb");
  Add(m_settings, "LNB0_0000", 0);
  Add(m_settings, "LNB1_192", 192)->SetDiseqcPos(0, 2);
  Add(m_settings, "LNB2_130", 130)->SetDiseqcPos(1, 2);
  ASSERT_TRUE(m_settings.SaveLnbMap());
  // Values are numbered from 0001 without gaps and name the subkeys of the records. The dummy gets
  // neither number nor subkey.
  EXPECT_EQ(Value("LNB0001"), "LNB1_192");
  EXPECT_EQ(Value("LNB0002"), "LNB2_130");
  EXPECT_EQ(Value("LNB0003"), "<missing>");
  EXPECT_FALSE(HasSubkey("LNB0_0000"));

  CBDASettings loaded;
  loaded.m_strRegistryKey = "PCI2_S_0_1079";
  Add(loaded, "LNB9_999", 999);  // a load starts from an empty map
  // Three records: the two stored ones and the dummy, which the load makes itself. That is why its
  // name is "Dummy" and not the "LNB0_0000" given by Add.
  EXPECT_EQ(loaded.LoadLnbMap(), 3);
  const auto& map = loaded.GetLnbMap();
  ASSERT_EQ(map.count("LNB0_0000"), 1u);
  EXPECT_EQ(map.at("LNB0_0000")->LnbName, "Dummy");
  EXPECT_EQ(map.at("LNB0_0000")->OrbitalPos, 0);
  ASSERT_EQ(map.count("LNB2_130"), 1u);
  ExpectStoredFieldsEqual(*map.at("LNB2_130"), *m_settings.GetLnbMap().at("LNB2_130"));
  EXPECT_EQ(map.count("LNB9_999"), 0u);
}

TEST_F(LnbMapStore, ASaveReplacesEverythingStoredBefore) {
  Add(m_settings, "LNB1_192", 192);
  Add(m_settings, "LNB2_130", 130);
  ASSERT_TRUE(m_settings.SaveLnbMap());
  // Clearing empties only the map in memory; the stored values and subkeys go with the next save.
  m_settings.ClearLnbMap(TRUE);
  Add(m_settings, "LNB0_0000", 0);
  ASSERT_TRUE(m_settings.SaveLnbMap());
  // Only the dummy: no numbered value, no record.
  EXPECT_EQ(Value("LNB0001"), "<missing>");
  EXPECT_FALSE(HasSubkey("LNB1_192"));
  EXPECT_FALSE(HasSubkey("LNB2_130"));
  EXPECT_EQ(m_settings.LoadLnbMap(), 1);
}

TEST_F(LnbMapStore, LoadingStopsAtTheFirstMissingNumberAndSkipsEmptyNames) {
  const std::string key = m_settings.GetLnbKey();
  ASSERT_TRUE(m_registry.WriteString(key, "LNB0001", "LNB1_192"));
  ASSERT_TRUE(m_registry.WriteString(key, "LNB0003", "LNB3_235"));
  // The count is the dummy plus LNB1_192. LNB0002 is missing, so the load ends there and never
  // reaches LNB0003.
  EXPECT_EQ(m_settings.LoadLnbMap(), 2);
  // A record without its subkey keeps the defaults and still counts.
  EXPECT_EQ(m_settings.GetLnbMap().at("LNB1_192")->OrbitalPos, 0xFFFF);

  // An empty name is skipped where a missing one ends the load. With 0002 now present the load
  // runs on to 0003, so the count is the dummy, LNB2_130 and LNB3_235.
  ASSERT_TRUE(m_registry.WriteString(key, "LNB0001", ""));
  ASSERT_TRUE(m_registry.WriteString(key, "LNB0002", "LNB2_130"));
  auto lines = LinesAtLevel(3, [&] { EXPECT_EQ(m_settings.LoadLnbMap(), 3); });
  EXPECT_TRUE(AnyContains(lines, "LNB0001 is empty"));
  EXPECT_EQ(m_settings.GetLnbMap().count(""), 0u);
  EXPECT_EQ(m_settings.GetLnbMap().count("LNB3_235"), 1u);
}

}  // namespace
