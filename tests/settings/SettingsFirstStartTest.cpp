// The first start: the machine-wide settings tree becomes the user's when the user has none or
// one of another version, and a new receiver's subtree starts as a copy of ".Default".
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/system/Registry.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "tests/settings/SettingsFixture.h"

namespace {

using settings_test::kProduct;
using settings_test::SettingsTest;
using testing_support::TraceCapture;

const std::string kUserSettings = std::string(kProduct) + "\\Settings";

// The result starts as the missing marker, so a value that could not be read shows up as 0xDEAD
// (57005) and not as a plausible setting such as 0.
DWORD UserNumber(const std::string& key, const char* name, DWORD missing = 0xDEAD) {
  DWORD value = missing;
  CRegistry().ReadDWORD(key, name, value);
  return value;
}

// Only the flags are set; family and index stay unset. The tests therefore assign m_strRegistryKey
// themselves and do not derive it from the record.
std::unique_ptr<CParamDevice> Receiver(DWORD flags) {
  auto device = std::make_unique<CParamDevice>();
  device->m_dwFlags = flags;
  return device;
}

class SettingsFirstStart : public SettingsTest {};

TEST_F(SettingsFirstStart, WithoutAUserTreeTheMachineTreeIsCopiedAndLoaded) {
  CRegistry registry;
  // The test means nothing if the user already has a tree, so this is checked first. CheckVersion
  // then has to change from false to true through the copy alone.
  ASSERT_FALSE(registry.KeyExists(RegRoot::CurrentUser, kProduct));
  CBDASettings s;
  EXPECT_FALSE(s.CheckVersion(&m_app));
  ASSERT_TRUE(s.CopyMachineSettings(&m_app));
  EXPECT_TRUE(s.CheckVersion(&m_app));
  EXPECT_EQ(UserNumber(kUserSettings, "Version"), 1079u);
  // The template of the receivers came along.
  EXPECT_EQ(UserNumber(std::string(kProduct) + "\\.Default\\Settings\\Graph", "LastPIP"), 1u);
  ASSERT_TRUE(s.LoadGlobal(&m_app));
  EXPECT_EQ(s.StartUpDelayMS, 5000);
}

// Version 1078 differs from 1079, so the copy replaces the delay of 100 with 5000. It writes over
// values but does not empty the tree first, which is why UseVLC survives.
TEST_F(SettingsFirstStart, AUserTreeOfAnotherVersionIsOverwrittenOneOfThisVersionKept) {
  CRegistry registry;
  registry.WriteDWORD(kUserSettings, "Version", 1078);
  registry.WriteDWORD(kUserSettings, "StartUpDelayMS", 100);
  registry.WriteDWORD(kUserSettings, "UseVLC", 0);  // the machine tree has none: it stays
  CBDASettings s;
  ASSERT_TRUE(s.CopyMachineSettings(&m_app));
  EXPECT_EQ(UserNumber(kUserSettings, "Version"), 1079u);
  EXPECT_EQ(UserNumber(kUserSettings, "StartUpDelayMS"), 5000u);
  EXPECT_EQ(UserNumber(kUserSettings, "UseVLC"), 0u);

  // The versions now match, so the second call succeeds without copying and the user's 200 stays.
  registry.WriteDWORD(kUserSettings, "StartUpDelayMS", 200);
  ASSERT_TRUE(s.CopyMachineSettings(&m_app));
  EXPECT_EQ(UserNumber(kUserSettings, "StartUpDelayMS"), 200u);
}

TEST_F(SettingsFirstStart, TheVersionIsOnlyCheckedForAnApplication) {
  CRegistry().WriteDWORD(kUserSettings, "Version", 1079);
  CBDASettings s;
  EXPECT_TRUE(s.CheckVersion(&m_app));
  EXPECT_FALSE(s.CheckVersion(nullptr));
  // The right digits stored as a string do not count: the version must be a DWORD.
  CRegistry().WriteString(kUserSettings, "Version", "1079");
  EXPECT_FALSE(s.CheckVersion(&m_app));
}

TEST_F(SettingsFirstStart, ANewReceiverGetsACopyOfTheTemplate) {
  CBDASettings s;
  ASSERT_TRUE(s.CopyMachineSettings(&m_app));
  // The value 3 differs from 2, the FontSize that Load gives without a template, so reading 3
  // later proves that it came from the copy.
  CRegistry().WriteDWORD(std::string(kProduct) + "\\.Default\\Settings\\Layout", "FontSize", 3);
  // "Unknow" is the name GenerateDeviceKey gives for invalid input. Such a receiver gets its
  // subtree like any other.
  for (const char* key : {"USB2_S_0_1079", "Unknow"}) {
    s.DeleteDevices();
    s.AddDevice(Receiver(CParamDevice::FLAG_DIGITAL));
    s.m_strRegistryKey = key;
    ASSERT_TRUE(s.CopyDefaultReceiverSettings()) << key;
    const std::string receiver = std::string(kProduct) + "\\" + key;
    EXPECT_EQ(UserNumber(receiver + "\\Settings\\Graph", "LastPIP"), 1u) << key;
    EXPECT_EQ(UserNumber(receiver + "\\Settings\\Layout", "FontSize"), 3u) << key;
    ASSERT_TRUE(s.Load(&m_app));
    EXPECT_EQ(s.FontSize, 3) << key;
  }
}

// LastPIP is 2 here and 1 in the template, so an unwanted copy would be visible. A record with
// only the play flag also returns success, but no key is created for it.
TEST_F(SettingsFirstStart, AnExistingReceiverTreeOrAReceiverWithoutHardwareIsLeftAlone) {
  CBDASettings s;
  ASSERT_TRUE(s.CopyMachineSettings(&m_app));
  const std::string receiver = std::string(kProduct) + "\\PCI2_C_0_1079";
  CRegistry().WriteDWORD(receiver + "\\Settings\\Graph", "LastPIP", 2);
  s.AddDevice(Receiver(CParamDevice::FLAG_ANALOG));
  s.m_strRegistryKey = "PCI2_C_0_1079";
  ASSERT_TRUE(s.CopyDefaultReceiverSettings());
  EXPECT_EQ(UserNumber(receiver + "\\Settings\\Graph", "LastPIP"), 2u);

  s.DeleteDevices();
  s.AddDevice(Receiver(CParamDevice::FLAG_PLAY));
  s.m_strRegistryKey = "PLAY_0_1079";
  ASSERT_TRUE(s.CopyDefaultReceiverSettings());
  EXPECT_FALSE(CRegistry().KeyExists(RegRoot::CurrentUser, (std::string(kProduct) + "\\PLAY_0_1079").c_str()));
}

// CopyMachineSettings is deliberately not called, so the template is absent. The copy reports
// failure, yet Load still succeeds and gives the built-in FontSize of 2.
TEST_F(SettingsFirstStart, AFailedCopyIsTracedAndTheStartGoesOnWithDefaults) {
  CBDASettings s;
  s.AddDevice(Receiver(CParamDevice::FLAG_DIGITAL));
  s.m_strRegistryKey = "USB2_T_0_1079";
  TraceCapture trace(1);
  // No ".Default" in the user's tree to copy from.
  EXPECT_FALSE(s.CopyDefaultReceiverSettings());
  EXPECT_TRUE(trace.Contains("CBDASettings::Load() CopyRegistryKey() failed!"));
  ASSERT_TRUE(s.Load(&m_app));
  EXPECT_EQ(s.FontSize, 2);
}

TEST_F(SettingsFirstStart, ThePlayFolderStartsAtTheRecordingsUntilAFileIsPlayed) {
  CBDASettings s;
  ASSERT_TRUE(s.CopyMachineSettings(&m_app));
  s.AddDevice(Receiver(CParamDevice::FLAG_DIGITAL));
  s.m_strRegistryKey = "USB2_T_0_1079";
  ASSERT_TRUE(s.CopyDefaultReceiverSettings());
  ASSERT_TRUE(s.Load(&m_app));
  // An empty Video would make the next comparison pass even if neither folder had been set.
  ASSERT_FALSE(s.Video.empty());
  EXPECT_EQ(s.PlayDirectory, s.Video);

  // The folder a played file left is kept for the next start.
  s.PlayDirectory = s.Audio;
  ASSERT_TRUE(s.Save(&m_app));
  // A second settings object plays the next start and shares nothing with the first but the
  // registry. It needs the same m_strRegistryKey to read the subtree that was saved.
  CBDASettings next;
  next.AddDevice(Receiver(CParamDevice::FLAG_DIGITAL));
  next.m_strRegistryKey = "USB2_T_0_1079";
  ASSERT_TRUE(next.Load(&m_app));
  EXPECT_EQ(next.PlayDirectory, s.Audio);
}

}  // namespace
