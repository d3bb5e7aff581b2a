/*
 * Checks how receivers.ini text becomes a list of receiver configurations plus a list of error
 * messages. Most tests pass text straight to ParseReceiversIni with a base directory for relative
 * paths; the last two go through files on disk with ReadReceiversIni and WriteDefaultReceiversIni.
 * A table of faulty sections, each put behind a good one, shows that a bad receiver is dropped
 * while its neighbour stays. The default-file test works on the real ReceiversIniPath(), so it
 * removes that file before and after.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/devices/Products.h"
#include "platform/devices/ReceiversIni.h"
#include "platform/devices/VirtualReceivers.h"

using namespace platform;

namespace {

// Matches a fragment anywhere in any message, so a test pins only the wording it cares about and
// further errors do not disturb it. An empty list gives false.
bool HasError(const ReceiversFile& f, const std::string& text) {
  for (const auto& e : f.errors)
    if (e.find(text) != std::string::npos) return true;
  return false;
}

TEST(ReceiversIni, ProductRowGivesFamilyIdsAndNetwork) {
  ReceiversFile f = ParseReceiversIni(
      "# test\n"
      "[receiver a]\n"
      "product = S2-8450\n"
      "driver_version = 4.4.10.18\n"
      "mac = 02:4c:56:0a:0b:0c\n"
      "transponder = frequency=11836000 polarisation=H file=x.ts\n"
      "transponder = frequency=10900000 polarisation=v port=C band=low file=\"/abs/y z.ts\" "
      "strength=40 quality=30 tolerance=100\n",
      "/base");
  // ASSERT stops the test here, because the lines below index into the lists. The errors[0] after
  // << is evaluated only on failure, when the list has an element.
  ASSERT_TRUE(f.errors.empty()) << f.errors[0];
  ASSERT_EQ(f.receivers.size(), 1u);
  const ReceiverConfig& r = f.receivers[0];
  EXPECT_EQ(r.family, 1);
  EXPECT_EQ(r.index, 0);
  EXPECT_EQ(r.network, NetworkType::DvbS2);
  EXPECT_EQ(r.busIds, (std::array<uint16_t, 4>{kMakerPciVendorId, kMakerPciDeviceId,
                                               kMakerPciSubsystemVendorId, 0x1009}));
  EXPECT_EQ(r.driverVersion, 0x04040A12u);
  EXPECT_EQ(r.captureName, kMirelCaptureName);
  EXPECT_EQ(r.tunerName, kMirelTunerS);  // driver below 5: separate tuner device
  EXPECT_EQ(r.mac, (std::array<uint8_t, 6>{0x02, 0x4C, 0x56, 0x0A, 0x0B, 0x0C}));
  ASSERT_EQ(r.transponders.size(), 2u);
  // A relative file is joined to the base directory; the absolute one below stays as written, and
  // its quotes keep the space in the name.
  EXPECT_EQ(r.transponders[0].file, "/base/x.ts");
  EXPECT_EQ(r.transponders[0].band, 1);  // 11836 MHz >= 11700 MHz
  EXPECT_EQ(r.transponders[0].port, 0);
  // The first transponder names neither port nor tolerance, so 0 and 2000 are the defaults.
  EXPECT_EQ(r.transponders[0].toleranceKHz, 2000u);
  EXPECT_EQ(r.transponders[1].file, "/abs/y z.ts");
  // Port letters count from A = 0, so C is 2.
  EXPECT_EQ(r.transponders[1].port, 2);
  EXPECT_EQ(r.transponders[1].polarisation, Polarisation::Vertical);
  EXPECT_EQ(r.transponders[1].strength, 40);
  EXPECT_EQ(r.transponders[1].toleranceKHz, 100u);
}

TEST(ReceiversIni, EnumerationOrderIsFamilyThenIndex) {
  ReceiversFile f = ParseReceiversIni(
      "[receiver b]\nfamily = 3\nindex = 1\n"
      "[receiver a]\nfamily = 3\nindex = 0\n"
      "[receiver c]\nfamily = 1\n",
      "/");
  ASSERT_TRUE(f.errors.empty());
  ASSERT_EQ(f.receivers.size(), 3u);
  // The text lists b, a, c. Family 1 comes before family 3, and within family 3 index 0 comes
  // before index 1, giving c, a, b.
  EXPECT_EQ(f.receivers[0].name, "c");
  EXPECT_EQ(f.receivers[1].name, "a");
  EXPECT_EQ(f.receivers[2].name, "b");
  EXPECT_TRUE(f.receivers[0].tunerName.empty());  // default family-1 driver is 5.x
  EXPECT_EQ(f.receivers[2].hwIndex, 1u);
}

struct BadCase {
  const char* text;
  const char* error;
};

// GoogleTest finds this overload by argument type and prints the expected message instead of the
// struct's raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.error; }

class ReceiversIniBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(ReceiversIniBad, LeavesOutOnlyTheBadReceiverWithALineNumber) {
  std::string text = std::string("[receiver good]\nfamily = 3\n") + GetParam().text;
  ReceiversFile f = ParseReceiversIni(text, "/");
  ASSERT_FALSE(f.errors.empty());
  EXPECT_TRUE(HasError(f, GetParam().error)) << f.errors[0];
  EXPECT_TRUE(HasError(f, "receivers.ini:")) << f.errors[0];
  // Also holds for the duplicate cases: the receiver defined first is kept.
  ASSERT_EQ(f.receivers.size(), 1u);
  EXPECT_EQ(f.receivers[0].name, "good");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiversIniBad,
    ::testing::Values(
        BadCase{"[receiver x]\nfamily = 9\n", ":4: bad family"},
        BadCase{"[receiver x]\nfamily = 99999999999999999999\n", "bad family"},
        BadCase{"[receiver x]\n", "has no family"},
        BadCase{"[receiver x]\nproduct = nothing\n", "unknown product"},
        BadCase{"[receiver x]\nproduct = S-7320\nfamily = 3\n", "does not belong"},
        BadCase{"[receiver x]\nfamily = 1\nbus_ids = 1 2 3\n", "four words"},
        BadCase{"[receiver x]\nfamily = 1\nbus_ids = 1 2 3 0x10000\n", "bad bus id"},
        BadCase{"[receiver x]\nfamily = 1\nmac = 00:11:22\n", "bad mac"},
        BadCase{"[receiver x]\nfamily = 1\ndriver_version = 1.2.3.256\n", "driver_version"},
        BadCase{"[receiver x]\nfamily = 1\ntuner_range = 9 1\n", "tuner_range"},
        BadCase{"[receiver x]\nfamily = 1\nnetwork = DVB-X\n", "bad network"},
        BadCase{"[receiver x]\nfamily = 3\nindex = 0\n", "used twice"},
        BadCase{"[receiver good]\nfamily = 3\n", "defined twice"},
        BadCase{"[receiver bad name]\n", "expected [receiver NAME]"},
        BadCase{"[receiver x\n", "unterminated"},
        BadCase{"[receiver x]\nfamily 1\n", "key = value"},
        BadCase{"[receiver x]\nfamily = 1\ntransponder = frequency=100\n", "required"},
        BadCase{"[receiver x]\nfamily = 1\ntransponder = frequency=10 file=a polarisation=Q\n",
                "bad polarisation"},
        BadCase{"[receiver x]\nfamily = 1\ntransponder = frequency=10 file=a\n",
                "polarisation is required"},
        BadCase{"[receiver x]\nfamily = 3\nnetwork = DVB-C\ntransponder = frequency=1 "
                "file=a modulation=QAM7\n",
                "bad modulation"},
        BadCase{"[receiver x]\nfamily = 3\nnetwork = DVB-T\ntransponder = frequency=1 file=a "
                "strength=101\n",
                "bad strength"},
        BadCase{"[receiver x]\nfamily = 3\ntransponder = frequency=1 file=\"a\n",
                "key=value pairs"}),
    [](const ::testing::TestParamInfo<BadCase>& info) {
      // Test names must be unique and purely alphanumeric or underscore. The index separates cases
      // with equal messages: the first two become Case0_4badfamily and Case1_badfamily.
      std::string name = "Case" + std::to_string(info.index) + "_";
      // The cast is needed because isalnum is undefined for negative char values.
      for (const char* p = info.param.error; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

TEST(ReceiversIni, KeysOutsideASectionAndUnknownKeysAreReported) {
  ReceiversFile f = ParseReceiversIni("family = 1\n[receiver a]\nfamily = 1\ncolour = red\n", "/");
  EXPECT_TRUE(HasError(f, "receivers.ini:1: \"family\" outside"));
  EXPECT_TRUE(HasError(f, "receivers.ini:4: unknown key \"colour\" ignored"));
  EXPECT_EQ(f.receivers.size(), 1u);  // an unknown key does not drop the receiver
}

TEST(ReceiversIni, BinaryGarbageGivesErrorsNotACrash) {
  std::string garbage;
  // 7919 is odd, so the low byte runs through all 256 values every 256 steps, including NUL, line
  // breaks and brackets. The sequence is fixed, so a failure repeats.
  for (int i = 0; i < 5000; ++i) garbage += char((i * 7919) & 0xFF);
  ReceiversFile f = ParseReceiversIni(garbage, "/");
  EXPECT_TRUE(f.receivers.empty());
  EXPECT_FALSE(f.errors.empty());
}

TEST(ReceiversIni, MissingAndOversizedFilesGiveOneError) {
  ReceiversFile missing = ReadReceiversIni("/nonexistent/receivers.ini");
  EXPECT_TRUE(missing.receivers.empty());
  EXPECT_TRUE(HasError(missing, "cannot read"));

  std::string big = JoinPath(Root(), "big.ini");
  // Ten bytes over 1 MiB, all one comment line, so only the size can be at fault. The temporary
  // stream closes at the semicolon, before the file is read.
  std::ofstream(big) << std::string((1 << 20) + 10, '#');
  ReceiversFile oversized = ReadReceiversIni(big);
  EXPECT_TRUE(HasError(oversized, "larger than 1 MiB"));
}

TEST(DefaultReceivers, WrittenWhenMissingAndNeverOverwritten) {
  std::string path = ReceiversIniPath();
  std::remove(path.c_str());
  ASSERT_TRUE(WriteDefaultReceiversIni());
  ReceiversFile f = ReadReceiversIni(path);
  ASSERT_TRUE(f.errors.empty()) << f.errors[0];
  ASSERT_EQ(f.receivers.size(), 3u);
  EXPECT_EQ(f.receivers[0].network, NetworkType::DvbS2);
  EXPECT_EQ(f.receivers[1].network, NetworkType::DvbC);
  EXPECT_EQ(f.receivers[2].network, NetworkType::DvbT);
  ASSERT_EQ(f.receivers[0].transponders.size(), 2u);
  const TransponderConfig& h = f.receivers[0].transponders[0];
  EXPECT_EQ(h.frequencyKHz, 11836000u);
  EXPECT_EQ(h.polarisation, Polarisation::Horizontal);
  EXPECT_EQ(h.band, 1);
  // Only the tail of the path is compared; the directory in front may differ.
  EXPECT_NE(h.file.find("/demo/dvbs-11836h.ts"), std::string::npos);
  EXPECT_EQ(f.receivers[1].transponders[0].modulation, 256u);
  EXPECT_EQ(f.receivers[2].transponders[0].bandwidthMHz, 8u);

  std::ofstream(path, std::ios::trunc) << "# mine\n";
  // An existing file counts as success, so the call returns true and must leave the "# mine" line
  // in place.
  ASSERT_TRUE(WriteDefaultReceiversIni());
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "# mine");
  std::remove(path.c_str());
}

}  // namespace
