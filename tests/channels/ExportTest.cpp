// The "Version 005" text export.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "channels/AnalogItem.h"
#include "settings/BDASettings.h"
#include "tests/channels/ChannelTestSupport.h"

namespace channels_test {
namespace {

namespace fs = std::filesystem;

// The export begins with these two lines, the second naming 27 columns. No line break follows the
// last name, because the export puts "\r\n" in front of each data line and not behind it.
const char* kHeader =
    "Version 005\r\nName\tProvider\tFE-Type\tLNB\tFrequency\tH/V\tSymbolrate\tInversion\tBW(T,C)\tType\t"
    "Scrambled\tTS ID\tNet ID\to.Net ID\tService ID\tPCR-PID\tPMT-PID\tVideo-PID\tAudio-PID\tAC3-PID\t"
    "Teletext-PID\tMHEG-5\tSubtitle-PID\tMHP-PID\tKey\tStreamInfo\tStreamInfoAC3";

std::string ReadText(const fs::path& path) {
  // Binary mode keeps "\r\n" as written, so the tests can check line ends too. A file that cannot
  // be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> Split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  size_t start = 0;
  // With n separators there are n + 1 parts: "a\tb\t" gives "a", "b" and "", and an empty text
  // gives one empty part. The search moves on by the length of `by`, which therefore must not be
  // empty.
  for (size_t at; (at = text.find(by, start)) != std::string::npos; start = at + by.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// Tests insert items under hidden roots, export to m_file and check the text read back. Nothing
// here copies items to the visible tree, so the export has to work from the hidden one.
class ExportTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    m_tree.InitTreeCtrl();
    m_digital = m_tree.NewDigitalRootHidden();
  }
  // The data lines of the export, each split into its columns (the empty one after the last
  // tab included).
  std::vector<std::vector<std::string>> Export() {
    // EXPECT is needed here, since gtest's ASSERT macros return without a value and this method
    // returns the rows.
    EXPECT_TRUE(m_tree.ExportChannellsit(m_file));
    const std::string text = ReadText(m_file);
    EXPECT_EQ(text.rfind(kHeader, 0), 0u);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> lines = Split(text, "\r\n");
    // Entry 0 is the version line and entry 1 the column names, so the data starts at 2.
    for (size_t i = 2; i < lines.size(); ++i) rows.push_back(Split(lines[i], "\t"));
    return rows;
  }

  // m_temp has to stay first: m_folder refers to its path and m_file is built from it, and members
  // are initialised in this order.
  TestFolder m_temp{"channels-export"};
  const fs::path& m_folder = m_temp.Path();
  std::string m_file = m_temp.File("DigitalTV-s.lst");
  CChannelTree m_tree{ProgramServices()};
  CTreeNode* m_digital = nullptr;
};

TEST_F(ExportTest, WithoutDigitalServicesOnlyTheTwoHeaderLines) {
  auto analog = std::make_shared<CAnalogItem>();
  analog->SetName("ARD");
  analog->SetChannel(5);
  m_tree.InsertHidden(m_tree.NewAnalogRootHidden(), analog);
  ASSERT_TRUE(m_tree.ExportChannellsit(m_file));
  // Comparing the whole file shows that neither the analog channel nor the empty digital root from
  // SetUp adds a line.
  EXPECT_EQ(ReadText(m_file), kHeader);
}

TEST_F(ExportTest, ColumnsOfTvRadioAndTerrestrialServices) {
  auto radio = MakeService({"Radio", BMP_DIGITAL_RADIO, 30});
  auto& tracks = radio->GetRecord().m_pAudioTracks;
  for (WORD pid : {101, 102}) {
    tracks.push_back(std::make_unique<CTypeAudio>());
    tracks.back()->m_wPID = pid;
  }
  m_tree.InsertHidden(m_digital, radio);
  ServiceSpec tv{"TV", BMP_DIGITAL_TV, 28};
  tv.favoriteId = 4;
  tv.polarisation = 2;
  auto favourite = MakeService(tv);
  favourite->GetRecord().m_DVBParam.lSpectralInversion = 3;
  favourite->GetRecord().m_pAC3Tracks.push_back(std::make_unique<CTypeAC3>());
  // A null track is skipped but still counted, so the tracks at 0 and 2 come out as Language_1 and
  // Language_3.
  favourite->GetRecord().m_pAC3Tracks.push_back(nullptr);
  favourite->GetRecord().m_pAC3Tracks.push_back(std::make_unique<CTypeAC3>());
  favourite->GetRecord().m_pAC3Tracks[0]->m_wPID = 0x20;
  favourite->GetRecord().m_pAC3Tracks[2]->m_wPID = 0x22;
  m_tree.InsertHidden(m_digital, favourite);
  ServiceSpec t{"Terrestrial", BMP_DIGITAL_TV, 40};
  t.networkType = 3;
  t.frequency = 650000;
  m_tree.InsertHidden(m_digital, MakeService(t));

  const auto rows = Export();
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 28u);
    EXPECT_EQ(row[27], "");  // every value is followed by a tab
  }
  // Sorted by name: Radio, Terrestrial, TV.
  const auto& r = rows[0];
  // The sorting ignores case: by byte value "TV" would come before "Terrestrial", because 'V' is
  // less than 'e'.
  EXPECT_EQ(r[0], "Radio");
  EXPECT_EQ(r[1], "Provider");
  EXPECT_EQ(r[2], "1");
  EXPECT_EQ(r[4], "11836000");
  EXPECT_EQ(r[5], "0");
  EXPECT_EQ(r[6], "27500000");
  EXPECT_EQ(r[8], "4");
  EXPECT_EQ(r[9], "2");
  EXPECT_EQ(r[14], "30");
  EXPECT_EQ(r[24], radio->GetKey());
  // Each track is its PID, a comma and its place in the list counted from 1, with "/" between
  // tracks.
  EXPECT_EQ(r[25], "101,Language_1/102,Language_2");
  EXPECT_EQ(r[26], "");
  const auto& dvbt = rows[1];
  EXPECT_EQ(dvbt[0], "Terrestrial");
  // Network type 3 turns H/V into -1 and the symbol rate into 0, where the radio service with the
  // default type has 0 and 27500000.
  EXPECT_EQ(dvbt[5], "-1");
  EXPECT_EQ(dvbt[6], "0");
  const auto& fav = rows[2];
  EXPECT_EQ(fav[0], "TV");
  // The polarisation 2 set above is exported as 1, and so is the inversion 3, so these columns do
  // not hold the record's raw values.
  EXPECT_EQ(fav[5], "1");
  EXPECT_EQ(fav[7], "1");
  EXPECT_EQ(fav[9], "257");
  EXPECT_EQ(fav[17], "257");  // video PID 0x101
  EXPECT_EQ(fav[26], "32,Language_1/34,Language_3");
}

TEST_F(ExportTest, HostileNamesCannotAddColumnsOrRows) {
  ServiceSpec spec{"Evil\tName\r\nInjected\tRow", BMP_DIGITAL_TV, 1};
  spec.provider = "Prov\nider\x7F";
  m_tree.InsertHidden(m_digital, MakeService(spec));
  m_tree.InsertHidden(m_digital, MakeService({"Caf\u00E9 \u65E5\u672C", BMP_DIGITAL_TV, 2}));
  const auto rows = Export();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "Caf\xE9 ??");
  // Each control character turns into one space, so "\r\n" leaves two; 0x7F in the provider is
  // treated the same way.
  EXPECT_EQ(rows[1][0], "Evil Name  Injected Row");
  EXPECT_EQ(rows[1][1], "Prov ider ");
  for (const auto& row : rows) EXPECT_EQ(row.size(), 28u);
}

TEST_F(ExportTest, ServicesWithoutNameOrProviderAndOtherNodesAreLeftOut) {
  ServiceSpec noProvider{"NoProvider", BMP_DIGITAL_TV, 1};
  noProvider.provider = "";
  m_tree.InsertHidden(m_digital, MakeService(noProvider));
  m_tree.InsertHidden(m_digital, MakeService({"", BMP_DIGITAL_TV, 2}));
  CTreeNode* provider = m_tree.InsertHidden(m_digital, MakeService({"A Provider", BMP_FOLDER, 0}));
  // The folder gets no line of its own, but the export goes down into it and finds this service.
  m_tree.InsertHidden(provider, MakeService({"Kept", BMP_DIGITAL_TV, 3}));
  auto stream = std::make_shared<CNetworkItem>();
  stream->SetName("Stream");
  stream->SetImage(BMP_DIGITAL_TV);
  // Name, provider and TV image are all set, so only its being a network item can keep the stream
  // out.
  stream->GetRecord().m_strProviderName = "Net";
  m_tree.InsertHidden(m_tree.NewRootHidden(ITEM_NETWORK), stream);
  const auto rows = Export();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "Kept");
}

TEST_F(ExportTest, ASecondExportKeepsTheFirstAsBackup) {
  m_tree.InsertHidden(m_digital, MakeService({"First", BMP_DIGITAL_TV, 1}));
  ASSERT_TRUE(m_tree.ExportChannellsit(m_file));
  const std::string first = ReadText(m_file);
  m_tree.InsertHidden(m_digital, MakeService({"Second", BMP_DIGITAL_TV, 2}));
  ASSERT_TRUE(m_tree.ExportChannellsit(m_file));
  EXPECT_EQ(ReadText(m_file + ".bak"), first);
  // The two exports must differ, or the backup check above would prove nothing.
  EXPECT_NE(ReadText(m_file), first);
  // Nothing else is left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 2);
}

TEST_F(ExportTest, AnExportThatCannotBeWrittenFailsAndKeepsTheOldFile) {
  m_tree.InsertHidden(m_digital, MakeService({"First", BMP_DIGITAL_TV, 1}));
  EXPECT_FALSE(m_tree.ExportChannellsit((m_folder / "missing" / "list.lst").string()));
  // The temporary stream closes at the end of this statement, so "old" is on disk before the
  // export runs.
  std::ofstream(m_file) << "old";
  // A backup that cannot be replaced (a folder of that name) stops the export.
  fs::create_directories(m_file + ".bak/inside");
  EXPECT_FALSE(m_tree.ExportChannellsit(m_file));
  EXPECT_EQ(ReadText(m_file), "old");
  // The two entries are the list and the folder in the backup's place, so neither failed export
  // left a partial file or created "missing".
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace channels_test
