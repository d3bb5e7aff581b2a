// Receiver records and the receiver list: the record rule (digital part, else analog part),
// copies, the key names of every device class and network type, and the list operations.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "tests/settings/HardwareDoubles.h"
#include "tests/settings/SettingsDoubles.h"
#include "tests/settings/TraceLevels.h"

namespace {

using hardware_test::MakeRecord;
using settings_test::AnyContains;
using settings_test::LinesAtLevel;

// Short names for the record flags, which are bits and can be combined. A receiver with both parts
// carries kDigital | kAnalog, and the copy test compares m_dwFlags with exactly that value.
constexpr DWORD kDigital = CParamDevice::FLAG_DIGITAL;
constexpr DWORD kAnalog = CParamDevice::FLAG_ANALOG;
constexpr DWORD kNetwork = CParamDevice::FLAG_NETWORK;
constexpr DWORD kPlay = CParamDevice::FLAG_PLAY;

// A record with only the analog part set: an analog-only receiver.
std::unique_ptr<CParamDevice> AnalogOnly(int family, int index, int networkType) {
  // With the digital bit left out, the getters have to fall through to the analog part, and the
  // tests that use this record rely on that.
  return MakeRecord(family, index, networkType, kAnalog);
}

// Pins the values that mean "unset". An index is unset at -1 because 0 is a real index, while
// family and network type are unset at 0. The getters can only tell a gap from a value as long as
// these defaults hold.
TEST(ParamDevice, AFreshRecordIsUnsetAndClosed) {
  CParamDevice record;
  EXPECT_EQ(record.GetDeviceIndex(), -1);
  EXPECT_EQ(record.GetDeviceType(), 0);
  EXPECT_EQ(record.GetNetworkType(), 0);
  EXPECT_EQ(record.GetDeviceHandle(), BDAAPI_INVALID_HANDLE);
  EXPECT_EQ(record.m_Digital.nHwIndex, -1);
  EXPECT_EQ(record.m_Analog.nListIndex, -1);
  EXPECT_EQ(record.m_dwFlags, 0u);
  EXPECT_FALSE(record.m_hDevNotify);
  EXPECT_STREQ(record.m_szPlayFile, "");
}

// The digital part is asked first. Here it holds family 2 and index 1 while the analog part holds
// 6 and 4, so the getters must answer 2 and 1. The two parts are given different values on
// purpose, since equal ones would not show which part was read.
TEST(ParamDevice, TheDigitalPartWinsAndTheAnalogPartFillsWhatItLeavesUnset) {
  auto hybrid = MakeRecord(2, 1, 3, kDigital | kAnalog);
  hybrid->m_Analog.nDeviceFamily = 6;  // never read while the digital part has one
  hybrid->m_Analog.nDeviceIndex = 4;
  EXPECT_EQ(hybrid->GetDeviceType(), 2);
  EXPECT_EQ(hybrid->GetDeviceIndex(), 1);
  EXPECT_EQ(hybrid->GetNetworkType(), 3);

  // Without a digital part the same getters must answer 2, 3 and 3 from the analog part.
  auto analog = AnalogOnly(2, 3, 3);
  EXPECT_EQ(analog->GetDeviceType(), 2);
  EXPECT_EQ(analog->GetDeviceIndex(), 3);
  EXPECT_EQ(analog->GetNetworkType(), 3);
  // The address of a local variable serves as a handle. It is only compared, so it needs no more
  // than to differ from BDAAPI_INVALID_HANDLE.
  int marker = 0;
  auto handle = reinterpret_cast<BDAAPI_HANDLE>(&marker);
  analog->m_Analog.hDevice = handle;
  EXPECT_EQ(analog->GetDeviceHandle(), handle);
  // Index 0 and family values of the digital part are set values, not gaps.
  auto zero = MakeRecord(1, 0, 1, kDigital);
  // The digital index is 0 and the analog one is 5. The answer must be 0, so a gap has to be
  // recognised by -1 and not by a test for zero.
  zero->m_Analog.nDeviceIndex = 5;
  EXPECT_EQ(zero->GetDeviceIndex(), 0);
}

// The steps build on one record, so their order matters. With both texts empty the getter gives a
// text of zeros, then the analog address shows through, and once the digital part has an address
// it hides the analog one.
TEST(ParamDevice, MacAddressComesFromTheFirstPartThatHasOne) {
  CParamDevice record;
  EXPECT_EQ(record.GetMacAddress(), "00 00 00 00 00");
  std::strcpy(record.m_Analog.szMacAddress, "02 00 00 00 00 0A");
  EXPECT_EQ(record.GetMacAddress(), "02 00 00 00 00 0A");
  std::strcpy(record.m_Digital.szMacAddress, "02 00 00 00 00 0B");
  EXPECT_EQ(record.GetMacAddress(), "02 00 00 00 00 0B");
  // A text that fills its field without a terminator is read up to the field's end only.
  std::memset(record.m_Digital.szMacAddress, 'A', sizeof record.m_Digital.szMacAddress);
  EXPECT_EQ(record.GetMacAddress(), std::string(DeviceParam::TEXT_SIZE, 'A'));
}

// Copy carries over texts, marks, positions and flags of both parts, but the copy ends with both
// handles invalid. A copied record is therefore not open, even when its source is.
TEST(ParamDevice, CopyTakesEverythingButTheHandles) {
  auto source = MakeRecord(3, 2, 2, kDigital | kAnalog);
  std::strcpy(source->m_Digital.szTunerName, "tuner");
  std::strcpy(source->m_Analog.szCaptureName, "analog capture");
  std::strcpy(source->m_Digital.szDeviceIds, "fa02 3006");
  std::strcpy(source->m_szPlayFile, "/media/a.ts");
  // The numbers are chosen to differ from those of a fresh record, 7 against -1 for nHwIndex for
  // example, so a field that Copy leaves out shows up as a failure.
  source->m_Digital.nHwIndex = 7;
  source->m_Digital.nFrontEndType = 1;
  source->m_Digital.bInUse = 1;
  source->m_Analog.nListIndex = 1;
  source->m_bInUse = 1;
  // Both source handles are made valid first. Otherwise the invalid handles expected in the copy
  // could simply have come from a closed source.
  int marker = 0;
  source->m_Digital.hDevice = reinterpret_cast<BDAAPI_HANDLE>(&marker);
  source->m_Analog.hDevice = reinterpret_cast<BDAAPI_HANDLE>(&marker);

  CParamDevice copy;
  copy.Copy(*source);
  EXPECT_STREQ(copy.m_Digital.szTunerName, "tuner");
  EXPECT_STREQ(copy.m_Analog.szCaptureName, "analog capture");
  EXPECT_STREQ(copy.m_Digital.szDeviceIds, "fa02 3006");
  EXPECT_STREQ(copy.m_szPlayFile, "/media/a.ts");
  EXPECT_EQ(copy.m_Digital.nHwIndex, 7);
  EXPECT_EQ(copy.m_Digital.nFrontEndType, 1);
  EXPECT_EQ(copy.m_Digital.bInUse, 1);
  EXPECT_EQ(copy.m_Analog.nListIndex, 1);
  EXPECT_EQ(copy.m_bInUse, 1);
  EXPECT_EQ(copy.m_dwFlags, kDigital | kAnalog);
  EXPECT_EQ(copy.GetDeviceType(), 3);
  EXPECT_EQ(copy.GetDeviceIndex(), 2);
  EXPECT_EQ(copy.m_Digital.hDevice, BDAAPI_INVALID_HANDLE);
  EXPECT_EQ(copy.m_Analog.hDevice, BDAAPI_INVALID_HANDLE);
}

// ---------------------------------------------------------------------------------------------
// Key names

struct KeyCase {
  // The three inputs of a key name, followed by the names expected for them. The index is printed
  // as a plain decimal number without padding, as in the row with index 12.
  int family;
  int network;
  int index;
  // The two names of a receiver differ only in their last number: 1079 for DEVICE_KEY_REGISTRY and
  // 1082 for DEVICE_KEY_LIST.
  const char* registryKey;
  const char* listKey;
};

// A name is built from family, network type, index and the number of the key kind. Families 1, 2,
// 3 and 6 give PCI2, PCI3, USB2 and ZAMO, and network types 1, 2 and 3 give S, C and T. So family
// 6, network 3, index 12 becomes ZAMO_T_12_1079 in the registry. The rows cover all twelve pairs
// of family and network type.
const KeyCase kKeyCases[] = {
    {1, 1, 0, "PCI2_S_0_1079", "PCI2_S_0_1082"}, {1, 2, 1, "PCI2_C_1_1079", "PCI2_C_1_1082"},
    {1, 3, 2, "PCI2_T_2_1079", "PCI2_T_2_1082"}, {2, 1, 0, "PCI3_S_0_1079", "PCI3_S_0_1082"},
    {2, 2, 3, "PCI3_C_3_1079", "PCI3_C_3_1082"}, {2, 3, 1, "PCI3_T_1_1079", "PCI3_T_1_1082"},
    {3, 1, 0, "USB2_S_0_1079", "USB2_S_0_1082"}, {3, 2, 4, "USB2_C_4_1079", "USB2_C_4_1082"},
    {3, 3, 7, "USB2_T_7_1079", "USB2_T_7_1082"}, {6, 1, 5, "ZAMO_S_5_1079", "ZAMO_S_5_1082"},
    {6, 2, 1, "ZAMO_C_1_1079", "ZAMO_C_1_1082"}, {6, 3, 12, "ZAMO_T_12_1079", "ZAMO_T_12_1082"},
};

TEST(ReceiverKeyNames, EveryDeviceClassAndNetworkTypeHasBothNames) {
  CBDASettings settings;
  for (const KeyCase& c : kKeyCases) {
    auto digital = MakeRecord(c.family, c.index, c.network, kDigital);
    EXPECT_EQ(settings.GenerateDeviceKey(digital.get(), DEVICE_KEY_REGISTRY), c.registryKey);
    EXPECT_EQ(settings.GenerateDeviceKey(digital.get(), DEVICE_KEY_LIST), c.listKey);
    // An analog-only receiver is named by its analog part.
    auto analog = AnalogOnly(c.family, c.index, c.network);
    EXPECT_EQ(settings.GenerateDeviceKey(analog.get(), DEVICE_KEY_REGISTRY), c.registryKey);
  }
}

// Invalid input still yields a usable string, "Unknow", and the trace line tells which of the
// three inputs was wrong. Callers that compare names depend on this exact spelling.
TEST(ReceiverKeyNames, InvalidInputGivesUnknowWithItsTrace) {
  CBDASettings settings;
  struct Bad {
    int family;
    int network;
    int kind;
    const char* trace;
  };
  // Each row spoils one input and keeps the other two valid, so the expected trace is clear.
  // Families 4 and 5 lie between valid ones and are still refused, which rules out a plain range
  // check.
  const Bad cases[] = {
      {4, 1, 0, "ERR: CBDASettings::GenerateDeviceKey() Invalid Device!"},
      {5, 2, 1, "ERR: CBDASettings::GenerateDeviceKey() Invalid Device!"},
      {0, 1, 0, "ERR: CBDASettings::GenerateDeviceKey() Invalid Device!"},
      {7, 1, 0, "ERR: CBDASettings::GenerateDeviceKey() Invalid Device!"},
      {1, 0, 0, "ERR: CBDASettings::GenerateDeviceKey() Unknow Network Type!"},
      {3, 4, 1, "ERR: CBDASettings::GenerateDeviceKey() Unknow Network Type!"},
      {1, 1, 2, "ERR: CBDASettings::GenerateDeviceKey: Invalid eDeviceKey"},
      {3, 3, -1, "ERR: CBDASettings::GenerateDeviceKey: Invalid eDeviceKey"},
  };
  for (const Bad& c : cases) {
    auto record = MakeRecord(c.family, 0, c.network, kDigital);
    std::string key;
    // The call runs inside the lambda so that its trace lines are collected, and the key leaves it
    // through the captured variable.
    auto lines = LinesAtLevel(1, [&] { key = settings.GenerateDeviceKey(record.get(), c.kind); });
    EXPECT_EQ(key, "Unknow") << c.family << "/" << c.network << "/" << c.kind;
    EXPECT_TRUE(AnyContains(lines, c.trace)) << c.trace;
  }
  std::string key;
  // A null record gives the same "Unknow" but without a trace line, unlike the invalid values
  // above.
  auto lines = LinesAtLevel(6, [&] { key = settings.GenerateDeviceKey(nullptr, 0); });
  EXPECT_EQ(key, "Unknow");
  EXPECT_TRUE(lines.empty());
}

// ---------------------------------------------------------------------------------------------
// The receiver list

class ReceiverList : public ::testing::Test {
 protected:
  // The list takes ownership, so the raw pointer is read before the move and stays good only while
  // the list keeps the record. The tests use it to compare identity and to change a record that is
  // already in the list.
  CParamDevice* Add(std::unique_ptr<CParamDevice> record) {
    CParamDevice* raw = record.get();
    m_settings.AddDevice(std::move(record));
    return raw;
  }
  // The family is set in the digital part whatever the flags say.
  CParamDevice* Add(int family, DWORD flags) {
    // Index and network type are fixed at 0 and 1 because the list tests depend only on family,
    // flags and in-use marks.
    auto record = MakeRecord(family, 0, 1, flags);
    record->m_Digital.nDeviceFamily = family;
    return Add(std::move(record));
  }

  CBDASettings m_settings;
};

// A graph bound to one record. m_device belongs to the base class, so it cannot stand in the
// initialiser list and is set in the body.
class DeviceGraph : public settings_test::FakeGraph {
 public:
  explicit DeviceGraph(CParamDevice* device) : FakeGraph(GRAPH_DIGITAL) { m_device = device; }
};

// Positions run from 1 to the number of records, and anything outside gives null. Position 0 asks
// for the current graph's record and falls back to the first record when there is no graph, or to
// null when the list is empty too.
TEST_F(ReceiverList, GetDevicePtrCountsFromOneAndZeroMeansTheCurrentGraphs) {
  EXPECT_EQ(m_settings.GetDevicePtr(0), nullptr);
  CParamDevice* first = Add(1, kDigital);
  CParamDevice* second = Add(3, kDigital);
  Add(0, kPlay);
  CParamDevice* fourth = Add(0, kPlay);
  EXPECT_EQ(m_settings.GetDevicePtr(0), first);  // no graph
  EXPECT_EQ(m_settings.GetDevicePtr(1), first);
  EXPECT_EQ(m_settings.GetDevicePtr(2), second);
  EXPECT_EQ(m_settings.GetDevicePtr(4), fourth);
  EXPECT_EQ(m_settings.GetDevicePtr(5), nullptr);
  EXPECT_EQ(m_settings.GetDevicePtr(-1), nullptr);

  settings_test::FakeApp app;
  DeviceGraph graph(second);
  // Slot 0 holds the graph of picture 1. Its record is the second one, so the answer for position
  // 0 must change from first to second.
  app.m_slots[0] = &graph;
  m_settings.ProgramServices().m_pApp = &app;
  EXPECT_EQ(m_settings.GetDevicePtr(0), second);
  // The application object and the graph are locals, while m_settings belongs to the fixture and
  // lives longer. The pointer is cleared so that the settings object does not keep an address that
  // is no longer valid.
  m_settings.ProgramServices().m_pApp = nullptr;
}

// One record of a choice case. At most one of the three in-use marks is set, so each mark is tried
// on its own.
struct ChoiceRecord {
  int family;
  DWORD flags;
  int inUse;  // 0 free, 1 digital part, 2 analog part, 3 a graph
};

struct ChoiceCase {
  const char* what;
  std::vector<ChoiceRecord> records;
  // The three results are positions in the records vector counted from 0, unlike GetDevicePtr,
  // which counts from 1.
  int digital;  // position chosen, -1 none
  int analog;
  int network;
};

TEST_F(ReceiverList, EachGraphKindTakesTheFirstFreeRecordThatFitsIt) {
  // Families 1 and 3 count as digital whatever their flags say: the last record of the in-use case
  // is chosen with family 3 and flags 0. For the same reason family 3 with kNetwork is passed over
  // by the network choice, which takes position 1. Families 0, 4, 5 and 6 go by their flags, and
  // with kDigital | kAnalog a record of family 0 is taken as digital and not as analog.
  const ChoiceCase cases[] = {
      {"digital families", {{1, kDigital, 0}, {2, kDigital | kAnalog, 0}}, 0, 1, -1},
      {"in-use marks skip", {{1, kDigital, 1}, {3, kDigital, 3}, {2, kAnalog, 2}, {3, 0, 0}},
       3, -1, -1},
      {"analog needs family 2 or a plain analog record",
       {{1, kAnalog, 0}, {3, kAnalog | kDigital, 0}, {2, kDigital | kAnalog, 0}}, 0, 2, -1},
      {"analog record without hardware", {{0, kAnalog | kDigital, 0}, {0, kAnalog, 0}}, 0, 1, -1},
      {"network records", {{3, kNetwork, 0}, {0, kNetwork | kDigital, 0}, {0, kDigital, 0}},
       0, -1, 1},
      {"other families by flags", {{4, kDigital, 0}, {6, kAnalog, 0}, {5, kNetwork, 0}}, 0, 1, 2},
      {"play only fits nothing", {{0, kPlay, 0}}, -1, -1, -1},
  };
  for (const ChoiceCase& c : cases) {
    // Each case gets its own settings object. Records left from an earlier case would come first
    // in the list and take the choice.
    CBDASettings settings;
    std::vector<CParamDevice*> added;
    for (const ChoiceRecord& r : c.records) {
      auto record = MakeRecord(r.family, 0, 1, r.flags);
      record->m_Digital.nDeviceFamily = r.family;  // the family also without a digital flag
      // Only the mark named by inUse becomes 1 and the other two become 0, because the comparisons
      // give true or false.
      record->m_Digital.bInUse = r.inUse == 1;
      record->m_Analog.bInUse = r.inUse == 2;
      record->m_bInUse = r.inUse == 3;
      added.push_back(record.get());
      settings.AddDevice(std::move(record));
    }
    using Choice = BOOL (CBDASettings::*)(CParamDevice*&);
    // Turns the chosen pointer back into a position. A refusal gives -1, while a success with a
    // pointer that is not in the list gives -2, which no case expects and which therefore fails.
    auto chosen = [&](Choice choose) {
      CParamDevice* device = nullptr;
      if (!(settings.*choose)(device)) return -1;
      for (size_t i = 0; i < added.size(); ++i)
        if (added[i] == device) return static_cast<int>(i);
      return -2;
    };
    EXPECT_EQ(chosen(&CBDASettings::GetDigitalDevice), c.digital) << c.what;
    EXPECT_EQ(chosen(&CBDASettings::GetAnalogDevice), c.analog) << c.what;
    EXPECT_EQ(chosen(&CBDASettings::GetNetworkDevice), c.network) << c.what;
  }
}

// Each record is counted exactly once. Of the seven, families 1 and 3 and the family 4 record with
// kDigital make three digital, family 2 makes one hybrid, family 6 with kNetwork | kDigital makes
// one network, and the two of family 0 make two others.
TEST_F(ReceiverList, CountDevicesByFamilyThenFlags) {
  // The counters start at 9 so that the zeros expected for an empty list must have been written by
  // CountDevices and not left over.
  int others = 9, digital = 9, hybrid = 9, network = 9;
  m_settings.CountDevices(others, digital, hybrid, network);
  EXPECT_EQ(others + digital + hybrid + network, 0);
  Add(1, kDigital);
  Add(3, kNetwork);  // the family decides before the flags
  Add(2, kAnalog);
  Add(6, kNetwork | kDigital);
  Add(4, kDigital);
  Add(0, kPlay);
  Add(0, kAnalog);
  m_settings.CountDevices(others, digital, hybrid, network);
  EXPECT_EQ(digital, 3);
  EXPECT_EQ(hybrid, 1);
  EXPECT_EQ(network, 1);
  EXPECT_EQ(others, 2);
}

// One record is present, so three play records are added behind it and it keeps position 1. Marks
// are cleared in both parts and in the record itself.
TEST_F(ReceiverList, AddPlayDevicesTopsUpToFourAndClearsEveryInUseMark) {
  CParamDevice* hybrid = Add(2, kDigital | kAnalog);
  hybrid->m_Digital.bInUse = 1;
  hybrid->m_Analog.bInUse = 1;
  hybrid->m_bInUse = 1;
  auto lines = LinesAtLevel(2, [&] { m_settings.AddPlayDevices(); });
  ASSERT_EQ(m_settings.GetDeviceCount(), 4);
  EXPECT_EQ(m_settings.GetDevicePtr(1), hybrid);
  for (int n = 2; n <= 4; ++n) EXPECT_EQ(m_settings.GetDevicePtr(n)->m_dwFlags, kPlay);
  EXPECT_EQ(hybrid->m_Digital.bInUse + hybrid->m_Analog.bInUse + hybrid->m_bInUse, 0);
  int added = 0;
  for (const auto& line : lines)
    added += line.find("Add a new CParamDevice for Play") != std::string::npos;
  EXPECT_EQ(added, 3);

  // With five records nothing is added or removed, yet the mark of the fifth is still cleared.
  // Clearing therefore covers the whole list and does not stop at four.
  Add(0, kPlay)->m_bInUse = 1;  // five records now
  m_settings.AddPlayDevices();
  EXPECT_EQ(m_settings.GetDeviceCount(), 5);
  EXPECT_EQ(m_settings.GetDevicePtr(5)->m_bInUse, 0);
}

// The comparison is exact: case matters and the beginning of a path does not match. The path "/"
// is stored in a record and still counts as not in use, because it has only one character.
TEST_F(ReceiverList, IsPlayFileInUseComparesWholePathsOfTwoCharactersOrMore) {
  std::strcpy(Add(0, kPlay)->m_szPlayFile, "/");
  std::strcpy(Add(0, kPlay)->m_szPlayFile, "/rec/News.ts");
  EXPECT_TRUE(m_settings.IsPlayFileInUse("/rec/News.ts"));
  EXPECT_FALSE(m_settings.IsPlayFileInUse("/rec/news.ts"));
  EXPECT_FALSE(m_settings.IsPlayFileInUse("/rec/News"));
  EXPECT_FALSE(m_settings.IsPlayFileInUse("/"));
  EXPECT_FALSE(m_settings.IsPlayFileInUse(""));
}

}  // namespace
