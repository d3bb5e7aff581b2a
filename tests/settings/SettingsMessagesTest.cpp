// Registered message ids per receiver key and the run-time state words.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages/MessageNames.h"
#include "settings/BDASettings.h"
#include "tests/settings/TraceLevels.h"

namespace {

using settings_test::AnyContains;
using settings_test::LinesAtLevel;

// Checks how CBDASettings registers its message ids and changes its two state words.
// RegisterMessages turns a receiver key into ten ids held in the settings object. PerReceiverIds
// pairs these with their name patterns, and WithKey builds the name that MessageNameOf must return
// for an id. The state tests go through SetStateFlags and IsStateFlag, then read both words
// directly. The table copies the ids, so it has to be built after RegisterMessages has run.
struct Registered {
  const char* format;  // with "%s" for the key
  UINT id;
};

// The row order is fixed, so index i means the same message for two settings objects; the
// comparison between receivers relies on that.
std::vector<Registered> PerReceiverIds(const CBDASettings& s) {
  return {
      {"BDA_PLAYFILEEND_MSG_%s", s.m_uMsgPlayFileEnd},
      {"BDA_REMOTE_MSG_%s", s.m_uMsgRemote},
      {"BDA_EXEC_CMD_MSG_%s", s.m_uMsgExecCmd},
      {"BDA_UPDATE_TELETEXT_MSG_%s", s.m_uMsgUpdateTeletext},
      {"BDA_EXECCMD_EPG_MSG_%s", s.m_uMsgExecCmdEpg},
      {"BDA Notify Icon Message_%s", s.m_uMsgNotifyIcon},
      {"BDA_STARTTIMER_RECORD_MSG_%s", s.m_uMsgStartTimerRecord},
      {"BDA_RESET_SLEEPTIMER_MSG_%s", s.m_uMsgResetSleepTimer},
      {"BDA_CLOSE_APP_MSG_%s", s.m_uMsgCloseApp},
      {"BDA_RBUTTON_UP_MSG_%s", s.m_uMsgRButtonUp},
  };
}

// The pattern must contain "%s": without it find gives npos and replace throws.
// "BDA_REMOTE_MSG_%s" becomes "BDA_REMOTE_MSG_USB2_S_0_1079".
std::string WithKey(const char* format, const std::string& key) {
  std::string name = format;
  return name.replace(name.find("%s"), 2, key);
}

TEST(SettingsMessages, TenMessagesAreRegisteredWithTheReceiverKey) {
  CBDASettings s;
  s.RegisterMessages("USB2_S_0_1079");
  // Starting with the two ids that carry no key makes a clash with them show up in the final size.
  std::set<UINT> ids{s.m_uMsgAllAppMuteOn, s.m_uMsgInstance};
  for (const Registered& r : PerReceiverIds(s)) {
    EXPECT_NE(r.id, 0u) << r.format;
    EXPECT_EQ(platform::MessageNameOf(r.id), WithKey(r.format, "USB2_S_0_1079")) << r.format;
    ids.insert(r.id);
  }
  // Ten ids plus the two from the start; a duplicate would collapse in the set and give less than
  // 12.
  EXPECT_EQ(ids.size(), 12u);  // all distinct, also from the two without suffix
}

TEST(SettingsMessages, ReceiverKeysGiveTheirOwnIdsAndTheSameKeyTheSameIds) {
  CBDASettings first;
  first.RegisterMessages("USB2_S_0_1079");
  CBDASettings second;
  second.RegisterMessages("PCI2_C_1_1079");
  CBDASettings again;
  again.RegisterMessages("USB2_S_0_1079");
  const auto a = PerReceiverIds(first);
  const auto b = PerReceiverIds(second);
  const auto c = PerReceiverIds(again);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_NE(a[i].id, b[i].id) << a[i].format;
    EXPECT_EQ(a[i].id, c[i].id) << a[i].format;
    EXPECT_EQ(platform::MessageNameOf(b[i].id), WithKey(b[i].format, "PCI2_C_1_1079"));
  }
  // The cross-process messages carry no key.
  EXPECT_EQ(first.m_uMsgAllAppMuteOn, second.m_uMsgAllAppMuteOn);
  EXPECT_EQ(first.m_uMsgInstance, second.m_uMsgInstance);
}

TEST(SettingsMessages, AKeyTooLongForAMessageNameLeavesTheIdsAtZero) {
  CBDASettings s;
  // A valid registration first gives nonzero ids, so the zeros below prove a reset and not just
  // untouched members.
  s.RegisterMessages("USB2_S_0_1079");
  const std::string key(300, 'K');
  auto lines = LinesAtLevel(1, [&] { s.RegisterMessages(key); });
  for (const Registered& r : PerReceiverIds(s)) EXPECT_EQ(r.id, 0u) << r.format;
  EXPECT_TRUE(AnyContains(lines, "CBDASettings::RegisterMessages() cannot register"));
}

TEST(SettingsStateFlags, SetOnlyWithOneAndTestAnyBitOfEitherWord) {
  CBDASettings s;
  // STATE_CI_OPEN is 0x40 and STATE_USER_RECORDING 0x08, hence 0x48 in the first word.
  s.SetStateFlags(STATE_CI_OPEN | STATE_USER_RECORDING, 0x2, 1);
  EXPECT_EQ(s.m_dwStateFlags1.load(), 0x48u);
  EXPECT_EQ(s.m_dwStateFlags2.load(), 0x2u);
  EXPECT_TRUE(s.IsStateFlag(STATE_CI_OPEN, 0));
  EXPECT_TRUE(s.IsStateFlag(STATE_CI_BUSY | STATE_USER_RECORDING, 0));  // any bit of the mask
  EXPECT_TRUE(s.IsStateFlag(0, 0x2));
  // Neither mask hits: the first word lacks the busy bit, and the second holds 0x2, not 0x1.
  EXPECT_FALSE(s.IsStateFlag(STATE_CI_BUSY, 0x1));
  EXPECT_FALSE(s.IsStateFlag(0, 0));
  // Every value but 1 clears, 2 and TRUE-like ones included.
  s.SetStateFlags(STATE_USER_RECORDING, 0, 2);
  EXPECT_EQ(s.m_dwStateFlags1.load(), 0x40u);
  s.SetStateFlags(STATE_CI_OPEN, 0x2, 0);
  EXPECT_EQ(s.m_dwStateFlags1.load(), 0u);
  EXPECT_EQ(s.m_dwStateFlags2.load(), 0u);
}

TEST(SettingsStateFlags, ThreadsChangingOtherBitsLoseNoneOfThem) {
  CBDASettings s;
  // No thread touches this bit, so it must survive their updates of the same word.
  s.SetStateFlags(STATE_MHP_AVAILABLE, 0, 1);
  std::vector<std::thread> threads;
  const DWORD bits[] = {STATE_SLEEP_RUNNING, STATE_SLEEP_BLINK, STATE_CLOSE_DUE,
                        STATE_USER_RECORDING, STATE_COUNTDOWN_RUNNING, STATE_SETTINGS_DLG,
                        STATE_CI_OPEN, STATE_CI_BUSY};
  for (DWORD bit : bits) {
    // The bit is captured by value because the loop variable changes while the threads run.
    threads.emplace_back([&s, bit] {
      for (int i = 0; i < 20000; ++i) {
        // A separate load and store could write back a stale word and drop a bit another thread
        // has just set; the many rounds make such overlaps likely.
        s.SetStateFlags(bit, bit, 1);
        s.SetStateFlags(bit, bit, 0);
      }
      // The second mask is 0 here, so each bit ends set in the first word and cleared in the
      // second.
      s.SetStateFlags(bit, 0, 1);
    });
  }
  for (auto& t : threads) t.join();
  // Eight thread bits and the one set beforehand make nine, 0x1FF.
  EXPECT_EQ(s.m_dwStateFlags1.load(), 0x1FFu);
  EXPECT_EQ(s.m_dwStateFlags2.load(), 0u);
}

}  // namespace
