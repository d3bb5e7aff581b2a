// The LNB map: lookups by orbital position and clearing with and without the dummy entry.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "settings/BDASettings.h"
#include "settings/Lnb.h"
#include "tests/settings/TraceLevels.h"

namespace {

using settings_test::AnyContains;
using settings_test::LinesAtLevel;

// Fills a map of LNB records and checks how they are found, replaced and removed. Records are
// stored under a text key, but both lookups search by the orbital position inside the record:
// GetParamLNB gives the record and GetLnbName its key. The fixture stores four entries before each
// test, among them the dummy at position 0.
constexpr const char* kMissing = "Error! CBDASettings::GetParamLNB() failed! SetDefault LNB-Settings";

class SettingsLnb : public ::testing::Test {
 protected:
  void SetUp() override {
    Add("LNB0_0000", 0, "Dummy");
    Add("LNB1_192", 192, "Astra 19.2E");
    Add("LNB2_130", 0x82, "Hotbird 13.0E");
    Add("LNB3_3592", 3592, "Thor 0.8W");
  }
  // The settings take ownership of the record. The returned pointer is valid only until the entry
  // is replaced, removed or cleared.
  CLnb* Add(const std::string& key, WORD position, const std::string& name) {
    auto lnb = std::make_unique<CLnb>();
    lnb->OrbitalPos = position;
    lnb->LnbName = name;
    CLnb* raw = lnb.get();
    m_settings.SetLnbAt(key, std::move(lnb));
    return raw;
  }

  CBDASettings m_settings;
};

TEST_F(SettingsLnb, LookupTakesTheLow16BitsOfThePosition) {
  CLnb* lnb = nullptr;
  // 0x10082 keeps its low 16 bits, 0x82 = 130, and so finds the third entry. The bits above don't
  // take part.
  EXPECT_TRUE(m_settings.GetParamLNB(0x10082, lnb));
  ASSERT_NE(lnb, nullptr);
  EXPECT_EQ(lnb->LnbName, "Hotbird 13.0E");
  // Despite its name the call returns the key of the entry, not the LnbName text.
  EXPECT_EQ(m_settings.GetLnbName(0x10082), "LNB2_130");
  EXPECT_EQ(m_settings.GetLnbName(3592), "LNB3_3592");
  EXPECT_EQ(m_settings.GetLnbName(0), "LNB0_0000");
}

TEST_F(SettingsLnb, AnUnknownPositionLeavesTheCallersRecordAndTraces) {
  // 131 lies next to the stored 130, so a near match doesn't count. -1 has the low 16 bits 0xFFFF,
  // the same as the case before it.
  for (LONG position : {131, 0xFFFF, -1}) {
    CLnb own;
    CLnb* lnb = &own;
    auto lines = LinesAtLevel(2, [&] { EXPECT_FALSE(m_settings.GetParamLNB(position, lnb)); });
    // A failed lookup must not touch the pointer, so a caller can point it at a fallback record
    // first.
    EXPECT_EQ(lnb, &own) << position;
    EXPECT_TRUE(AnyContains(lines, kMissing)) << position;
    lines = LinesAtLevel(2, [&] { EXPECT_EQ(m_settings.GetLnbName(position), ""); });
    EXPECT_TRUE(AnyContains(lines, kMissing)) << position;
    // A message-level line, not an error.
    EXPECT_TRUE(LinesAtLevel(1, [&] { m_settings.GetParamLNB(position, lnb); }).empty());
  }
  CBDASettings empty;
  EXPECT_EQ(empty.GetLnbName(192), "");
}

TEST_F(SettingsLnb, StoringUnderAKeyReplacesTheRecordThere) {
  Add("LNB1_192", 235, "Astra 23.5E");
  EXPECT_EQ(m_settings.GetLnbCount(), 4);
  // The key still reads 192 but the record now says 235, and the lookup goes by the record. The
  // old position is no longer found.
  EXPECT_EQ(m_settings.GetLnbName(235), "LNB1_192");
  EXPECT_EQ(m_settings.GetLnbName(192), "");
  EXPECT_TRUE(m_settings.RemoveLnb("LNB1_192"));
  // Removing a key that is already gone answers FALSE and changes nothing.
  EXPECT_FALSE(m_settings.RemoveLnb("LNB1_192"));
  EXPECT_EQ(m_settings.GetLnbCount(), 3);
}

TEST_F(SettingsLnb, ClearingKeepsTheDummyUnlessAllGo) {
  m_settings.ClearLnbMap(FALSE);
  ASSERT_EQ(m_settings.GetLnbCount(), 1);
  // FALSE keeps the entry under LNB0_0000, TRUE takes that one too.
  EXPECT_EQ(m_settings.GetLnbMap().begin()->first, "LNB0_0000");
  m_settings.ClearLnbMap(TRUE);
  EXPECT_EQ(m_settings.GetLnbCount(), 0);
}

}  // namespace
