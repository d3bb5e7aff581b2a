// Every shipped transponder and region file, as copied beside the programs, reads completely:
// names and positions in their headers, every entry into a tuning block with a frequency in
// its band, every cable symbol rate; and the demo multiplexes are in the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Path.h"
#include "settings/TransponderFile.h"

namespace {

// Reads the lists in the SatFiles, CabFiles and TerFiles folders of the program directory and
// checks what they contain. FilesOf names the files of a folder, and ReadAll turns each file into
// tuning blocks while checking count, text and frequency band. The first two tests then check the
// fields particular to each type, and the last one searches the blocks for fixed multiplexes. The
// files are only read, so the tests do not depend on their order.
constexpr int kSat = 1, kCable = 2, kTer = 3;

// Both ends belong to the band.
struct Band {
  LONG low, high;  // kHz
};

// The order of a directory walk is unspecified, so sorting keeps the reports and the first match
// of a search the same from run to run. Nothing is filtered by extension: a stray file in the
// folder is read as a list too. A missing folder throws and so fails the test.
std::vector<std::string> FilesOf(const char* folder) {
  std::vector<std::string> files;
  const std::filesystem::path dir = platform::JoinPath(LUMIVOX_PROGRAM_DIR, folder);
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// An empty list of bands accepts nothing.
bool InBands(LONG khz, const std::vector<Band>& bands) {
  for (const Band& b : bands)
    if (khz >= b.low && khz <= b.high) return true;
  return false;
}

// Reads every entry of the file; returns the blocks.
std::vector<DVBParam> ReadAll(const CTransponderFile& file, int type, const std::string& path,
                              const std::vector<Band>& bands) {
  // Entries that fail are left out, so the result can be shorter than the count.
  std::vector<DVBParam> blocks;
  const int count = file.GetCount();
  EXPECT_GT(count, 0) << path;
  for (int n = 1; n <= count; ++n) {
    DVBParam block{};
    std::string text;
    double mhz = 0;
    // A failure is recorded and the loop goes on, so one run reports all bad entries of a file.
    // ASSERT macros would not compile here, as they need a function that returns void.
    if (!file.ReadTransponder(type, 1, 20, n, &block, text, mhz)) {
      ADD_FAILURE() << path << " entry " << n;
      continue;
    }
    EXPECT_TRUE(InBands(block.lFrequency, bands)) << path << " entry " << n << ": " << text;
    EXPECT_FALSE(text.empty());
    blocks.push_back(block);
  }
  return blocks;
}

TEST(TransponderShippedFiles, SatelliteLists) {
  const auto files = FilesOf("SatFiles");
  EXPECT_GT(files.size(), 100u);
  std::string folder, extension;
  for (const auto& path : files) {
    SCOPED_TRACE(path);
    CTransponderFile file(path);
    const WORD position = file.GetOrbitalPos();
    // A missing or invalid position reads as 0xFFFF, for which no file name can be built, so the
    // test stops here.
    ASSERT_TRUE(position <= 3600);
    // The second argument receives the whole path, not a folder: position 192 gives the path that
    // ends in SatFiles/0192.ini.
    GetTransponderFileName(platform::JoinPath(LUMIVOX_PROGRAM_DIR, "SatFiles"), folder, position);
    EXPECT_EQ(folder, path);  // the file is found by its own position
    const std::string name = file.GetText(CTransponderFile::SAT_SECTION, "2");
    EXPECT_NE(name.find("°"), std::string::npos) << name;
    // The two ranges are C band, 3.4 to 4.2 GHz, and Ku band, 10.7 to 12.75 GHz; a frequency
    // between them fails.
    for (const DVBParam& b : ReadAll(file, kSat, path, {{3400000, 4200000}, {10700000, 12750000}})) {
      EXPECT_GE(b.lPolarisation, 1);
      EXPECT_LE(b.lPolarisation, 4);
      EXPECT_GE(b.lSymbolRate, 100);
      // 20 stands for DVB-S and 23 for DVB-S2, the latter set by an entry's S2 mark.
      EXPECT_TRUE(b.lModulation == 20 || b.lModulation == 23);
    }
  }
}

TEST(TransponderShippedFiles, CableAndTerrestrialRegions) {
  struct Kind {
    const char* folder;
    int type;
    Band band;
  } kinds[] = {{"CabFiles", kCable, {47000, 862000}}, {"TerFiles", kTer, {174000, 862000}}};
  for (const auto& kind : kinds) {
    const auto files = FilesOf(kind.folder);
    EXPECT_GT(files.size(), 10u) << kind.folder;
    for (const auto& path : files) {
      SCOPED_TRACE(path);
      CTransponderFile file(path);
      const char* section = CTransponderFile::TypeSection(kind.type);
      EXPECT_FALSE(file.GetText(section, "1").empty());
      EXPECT_FALSE(file.GetText(section, "2").empty());
      for (const DVBParam& b : ReadAll(file, kind.type, path, {kind.band})) {
        // Cable keeps its bandwidth where satellites keep the polarisation.
        EXPECT_GT(kind.type == kCable ? b.lPolarisation : b.lSymbolRate, 0);
      }
      // The symbol rate checks below are for cable regions only.
      if (kind.type != kCable) continue;
      EXPECT_GT(file.GetSymbolRateCount(), 0);
      // Symbol rates are numbered from 1 like the entries, with the number as the key, so a gap in
      // the list fails here.
      for (int n = 1; n <= file.GetSymbolRateCount(); ++n) {
        int modulation = -1, rate = -1;
        EXPECT_TRUE(file.ReadSymbolRate(std::to_string(n), modulation, rate)) << n;
        EXPECT_GE(rate, 1000);
      }
    }
  }
}

// The demo multiplexes of the virtual receivers, so a scan of these lists finds them.
TEST(TransponderShippedFiles, DemoMultiplexesAreListed) {
  // The band spans every frequency from 0 up to the largest LONG, so ReadAll checks that the
  // entries read but leaves the choice of frequency to match.
  auto has = [](const char* file, int type, auto match) {
    const std::string path = platform::JoinPath(LUMIVOX_PROGRAM_DIR, file);
    CTransponderFile list(path);
    for (const DVBParam& b : ReadAll(list, type, path, {{0, 0x7FFFFFFF}}))
      if (match(b)) return true;
    return false;
  };
  EXPECT_TRUE(has("SatFiles/0192.ini", kSat, [](const DVBParam& b) {
    return b.lFrequency == 11836000 && b.lPolarisation == 1 && b.lSymbolRate == 27500 &&
           b.lModulation == 20;
  }));
  EXPECT_TRUE(has("SatFiles/0192.ini", kSat, [](const DVBParam& b) {
    return b.lFrequency == 12551500 && b.lPolarisation == 2 && b.lSymbolRate == 22000 &&
           b.lModulation == 23;
  }));
  // Found by their region names, as the region page shows them.
  auto region = [](const char* folder, int type, const std::string& one, const std::string& two) {
    for (const auto& path : FilesOf(folder)) {
      CTransponderFile file(path);
      const char* section = CTransponderFile::TypeSection(type);
      if (file.GetText(section, "1") == one && (two.empty() || file.GetText(section, "2") == two))
        return path.substr(path.size() - std::string("CabFiles/0000.ini").size());
    }
    // With no match, a name that fits no region file is returned, so ReadAll reports an empty list
    // under that path.
    return std::string("CabFiles/none.ini");
  };
  const std::string cable =
      region("CabFiles", kCable, "Germany - Kabel Deutschland Hannover", "");
  EXPECT_TRUE(has(cable.c_str(), kCable, [](const DVBParam& b) {
    return b.lFrequency == 346000 && b.lPolarisation == 3;
  }));
  int modulation = 0, rate = 0;
  CTransponderFile cableFile(platform::JoinPath(LUMIVOX_PROGRAM_DIR, cable));
  ASSERT_TRUE(cableFile.ReadSymbolRate("1", modulation, rate));
  EXPECT_EQ(rate, 6900);
  EXPECT_EQ(modulation, 11);
  const std::string bayern = region("TerFiles", kTer, "Germany", "Bayern");
  EXPECT_TRUE(has(bayern.c_str(), kTer, [](const DVBParam& b) {
    // For terrestrial blocks this field holds the bandwidth index, and 3 means 8 MHz.
    return b.lFrequency == 506000 && b.lSymbolRate == 3;
  }));
}

}  // namespace
