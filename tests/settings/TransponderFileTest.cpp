// Transponder and region files: names and folders, entries into tuning blocks and texts, symbol
// rates, and files that are damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "foundation/PathHelpers.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/devices/Devices.h"
#include "settings/TransponderFile.h"
#include "tests/settings/TraceLevels.h"

namespace {

using settings_test::AnyContains;
using settings_test::LinesAtLevel;

// Writes small ini files under the platform root and reads them back through the free functions
// and CTransponderFile, comparing the tuning block, the display text and the frequency in MHz with
// tables of expected values. The entry tests put a single entry into a file with DvbFile and start
// from a block filled by Untouched, so a field the reader leaves alone can be told from one it
// sets to zero. DvbFile reuses one file name, so an entry has to be read before the next one is
// written. Other tests write whole lists with gaps, damaged counts, overlong values or symbol
// rates.
constexpr int kSat = 1, kCable = 2, kTer = 3;
// A marker that no case expects the reader to produce: a field that still holds it was not
// written.
constexpr LONG kUntouched = 0x5A5A5A5A;

// The stream is a temporary, so the file is flushed and closed at the end of that statement,
// before the caller gets the path. Binary mode keeps line ends and damaged bytes as given, and
// truncation removes what an earlier case left under the same name.
std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = platform::JoinPath(platform::Root(), name);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

// Key 0 is the count and key 1 the entry, so callers read entry number 1. Each call overwrites the
// same file, and a path kept from an earlier call then leads to the newer entry.
std::string DvbFile(const std::string& entry) {
  return WriteFile("entry.ini", "[DVB]\n0=1\n1=" + entry + "\n");
}

// Sets the nine named fields and the reserved words, so no byte of the block stays undefined and
// whole blocks can be compared with memcmp. The marker also lies in the words that hold the
// delivery details; an entry without details passes only if the reader writes those words too.
DVBParam Untouched() {
  DVBParam block;
  block.lONID = block.lTSID = block.lNetworkID = kUntouched;
  block.lFrequency = block.lSpectralInversion = block.lModulation = kUntouched;
  block.lSymbolRate = block.lPolarisation = block.lOrbitalPos = kUntouched;
  for (LONG& v : block.lReserved) v = kUntouched;
  return block;
}

TEST(TransponderFileNames, FoldersAndFileNames) {
  std::string exe;
  GetExeFolder(exe);
  // Types 1 to 3 have folders of their own; 0 and 7 fall back to the satellite folder.
  struct Folder {
    int type;
    const char* name;
  } folders[] = {{1, "SatFiles"}, {2, "CabFiles"}, {3, "TerFiles"}, {0, "SatFiles"},
                 {7, "SatFiles"}};
  for (const auto& f : folders) {
    std::string folder, extension;
    GetTransponderFolder(f.type, folder, extension);
    EXPECT_EQ(folder, exe + f.name) << f.type;
    EXPECT_EQ(extension, "ini");
  }
  // The number is padded to four digits, so 42 becomes 0042.ini, and 3600 is the last one
  // accepted. A closing slash on the folder is not doubled, and an empty folder gives the bare
  // file name.
  struct Name {
    const char* folder;
    WORD number;
    const char* path;
  } names[] = {{"/p/SatFiles", 0, "/p/SatFiles/0000.ini"}, {"/p/SatFiles/", 192, "/p/SatFiles/0192.ini"},
               {"/p/SatFiles", 3600, "/p/SatFiles/3600.ini"}, {"/p/SatFiles", 3601, ""},
               {"/p/CabFiles", 42, "/p/CabFiles/0042.ini"}, {"", 7, "0007.ini"},
               {"/p", 0xFFFF, ""}};
  for (const auto& n : names) {
    // A preset text shows that a number beyond 3600 clears the path instead of leaving the old one
    // in place.
    std::string path = "old";
    GetTransponderFileName(n.folder, path, n.number);
    EXPECT_EQ(path, n.path) << n.number;
  }
}

TEST(TransponderFileCodes, BandwidthTextsAndModulations) {
  // The index is the code plus one, so code 2 gives 3 for 8 MHz, while 0 is kept for codes without
  // a bandwidth.
  struct Case {
    WORD code;
    int index;
    const char* text;
  } cases[] = {{0, 1, "BW:6MHz"},        {1, 2, "BW:7MHz"},        {2, 3, "BW:8MHz"},
               {3, 4, "BW:AUTO"},        {4, 0, "BW:NOT_DEFINED"}, {0xFFFF, 0, "BW:NOT_DEFINED"}};
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(GetBandwidthText(c.code, text), c.index) << c.code;
    EXPECT_EQ(text, c.text);
  }
  // Codes 0 to 4 become the values that the tuning blocks carry for 16, 32, 64, 128 and 256 QAM;
  // code 4, for example, gives 11. Codes on either side of that range give 0.
  const LONG modulations[] = {1, 2, 3, 7, 11};
  for (int code = 0; code < 5; ++code) EXPECT_EQ(ModulationOfCode(code), modulations[code]);
  EXPECT_EQ(ModulationOfCode(-1), 0);
  EXPECT_EQ(ModulationOfCode(5), 0);
}

struct SatCase {
  const char* entry;
  LONG khz, polarisation, symbolRate, modulation;
  const char* text;
};

TEST(TransponderFileEntries, SatelliteEntries) {
  // Polarisation letters count in either case, but a space before the letter makes it unknown: "
  // H" gives 0 and stays in the text. The S2 mark needs capitals and the fifth place. Empty fields
  // vanish, so in "11836,,,H,27500,,S2" the mark moves up to fourth place and the modulation stays
  // 20. A symbol rate loses its fraction, and a missing one reads as 0.
  const SatCase cases[] = {
      {"10714.25,h,22000", 10714250, 1, 22000, 20, "10714250, H, 22000"},
      {"11720.010,V,27500,3/4,S2,8PSK", 11720010, 2, 27500, 23, "11720010, V, 27500"},
      {"128.010,L,27500.9", 128010, 3, 27500, 20, "128010, L, 27500"},
      {"12551.5,r,22000,AUTO,s2", 12551500, 4, 22000, 20, "12551500, R, 22000"},
      {"11836,X,27500", 11836000, 0, 27500, 20, "11836000, X, 27500"},
      {"11836, H,27500", 11836000, 0, 27500, 20, "11836000,  H, 27500"},
      {"  11836  ,H", 11836000, 1, 0, 20, "11836000, H, 0"},
      {"11836,,,H,27500,,S2", 11836000, 1, 27500, 20, "11836000, H, 27500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string path = DvbFile(c.entry);
    DVBParam block = Untouched();
    std::string text;
    double mhz = 0;
    ASSERT_TRUE(ReadTransponder(kSat, 1, 20, path, 1, &block, text, mhz));
    EXPECT_EQ(block.lFrequency, c.khz);
    EXPECT_EQ(block.lPolarisation, c.polarisation);
    EXPECT_EQ(block.lSymbolRate, c.symbolRate);
    EXPECT_EQ(block.lModulation, c.modulation);
    EXPECT_EQ(block.lSpectralInversion, 1);  // the caller's
    EXPECT_EQ(block.lOrbitalPos, kUntouched);
    EXPECT_EQ(block.lONID, kUntouched);
    EXPECT_EQ(text, c.text);
    // The block holds whole kHz while mhz is a double, hence a tolerance instead of an exact
    // comparison.
    EXPECT_NEAR(mhz, c.khz / 1000.0, 1e-9);
  }
}

// The roll-off keeps its default, because no entry in these tests names one.
platform::DeliveryDetails Details(bool second, platform::PskModulation modulation,
                                  platform::CodeRate fec, uint32_t stream = platform::kAnyStream) {
  platform::DeliveryDetails d;
  d.secondGeneration = second;
  d.modulation = modulation;
  d.innerFec = fec;
  d.streamId = stream;
  return d;
}

// The satellite lists' code rate and modulation and the terrestrial ones' DVB-T2 mark and pipe
// go into the block's delivery details. They follow every field an older reader takes, so an
// entry reads the same with them as without them in every other field; an entry of the older
// layout (or with values the lists do not write) has no details.
TEST(TransponderFileEntries, DeliveryDetailsOfTheEntries) {
  using platform::CodeRate;
  using platform::PskModulation;
  // The older satellite layout puts "-" in the place of the code rate, since an empty field would
  // vanish and move S2 forward. Unknown values such as 7/9 or 64APSK read as Any without losing
  // the S2 mark, and lower-case marks are not recognised. A T2 pipe of 256 or "x" leaves the
  // stream open, while in "2,,1" the 1 slips into the place of the T2 mark, so there are no
  // details.
  struct Case {
    int type;
    const char* entry;
    const char* olderLayout;  // the same entry without the fields the older program ignored
    platform::DeliveryDetails details;
  } cases[] = {
      {kSat, "11720.010,V,27500,3/4,S2,8PSK", "11720.010,V,27500,-,S2",
       Details(true, PskModulation::Psk8, CodeRate::R3_4)},
      {kSat, "11836,H,27500,5/6,S,QPSK", "11836,H,27500",
       Details(false, PskModulation::Qpsk, CodeRate::R5_6)},
      {kSat, "12551.5,V,22000,9/10,S2,32APSK", "12551.5,V,22000,-,S2",
       Details(true, PskModulation::Apsk32, CodeRate::R9_10)},
      {kSat, "11222,H,22000,3/5,S2,16APSK", "11222,H,22000,-,S2",
       Details(true, PskModulation::Apsk16, CodeRate::R3_5)},
      {kSat, "10714,H,22000,AUTO,S2,AUTO", "10714,H,22000,-,S2", Details(true, PskModulation::Any, CodeRate::Any)},
      {kSat, "10714,H,22000,AUTO,S,AUTO", "10714,H,22000", {}},
      {kSat, "10714,H,22000,7/9,S2,64APSK", "10714,H,22000,-,S2", Details(true, PskModulation::Any, CodeRate::Any)},
      {kSat, "12551.5,V,22000,3/4,s2,8psk", "12551.5,V,22000", Details(false, PskModulation::Any, CodeRate::R3_4)},
      {kTer, "K21,474,-1,-1,2,T2,1", "K21,474,-1,-1,2", Details(true, PskModulation::Any, CodeRate::Any, 1)},
      {kTer, "K21,474,-1,-1,2,T2", "K21,474,-1,-1,2", Details(true, PskModulation::Any, CodeRate::Any)},
      {kTer, "K21,474,-1,-1,2,T2,256", "K21,474,-1,-1,2", Details(true, PskModulation::Any, CodeRate::Any)},
      {kTer, "K21,474,-1,-1,2,T2,x", "K21,474,-1,-1,2", Details(true, PskModulation::Any, CodeRate::Any)},
      {kTer, "K21,474,-1,-1,2,,1", "K21,474,-1,-1,2", {}},
      {kTer, "K21,474,-1,-1,2,T3,1", "K21,474,-1,-1,2", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // Both blocks start with the same marker, so fields that neither read touches compare equal
    // further down.
    DVBParam block = Untouched(), older = Untouched();
    std::string text, olderText;
    double mhz = 0;
    // DvbFile runs as an argument, so each of the two reads finds its own entry although both use
    // the same file.
    ASSERT_TRUE(ReadTransponder(c.type, 1, 20, DvbFile(c.entry), 1, &block, text, mhz));
    ASSERT_TRUE(ReadTransponder(c.type, 1, 20, DvbFile(c.olderLayout), 1, &older, olderText, mhz));
    EXPECT_EQ(DeliveryDetailsOf(block), c.details);
    // The older satellite layout still has its S2 mark, so the generation is known from it. The
    // older terrestrial layout ends before the T2 mark and gives no details at all.
    EXPECT_EQ(DeliveryDetailsOf(older), Details(c.details.secondGeneration && c.type == kSat,
                                                platform::PskModulation::Any,
                                                platform::CodeRate::Any));
    // Everything but the details' two words reads as from the older layout.
    for (int word : {kDeliveryDetailsWord, kStreamIdWord})
      block.lReserved[word] = older.lReserved[word] = 0;
    EXPECT_EQ(std::memcmp(&block, &older, sizeof block), 0);
    EXPECT_EQ(text, olderText);
  }
}

TEST(TransponderFileEntries, TerrestrialAndCableEntries) {
  // Inversion codes 0 and 1 become 2 and 3, others -1, and the text "x" reads as 0. A terrestrial
  // bandwidth index goes into lSymbolRate, a cable one into lPolarisation. In the K41 entry, 65538
  // and 65536 would turn into the valid codes 2 and 0 if they were cut to 16 bits; the expected
  // zeros show that they are not. Bandwidth code 3 is stored as 4, but the text shows the plain
  // number.
  struct Case {
    int type;
    const char* entry;
    LONG khz, inversion, modulation, symbolRate, polarisation;
    const char* text;
  } cases[] = {
      {kTer, "K21, 474.0,0,2,2", 474000, 2, 3, 3, kUntouched, "K21, 474.000, InversOFF, 8 MHz"},
      {kTer, "  K22 ,482,1,4,3", 482000, 3, 11, 4, kUntouched, "K22, 482.000, InversON, 3"},
      {kTer, "TP3,506,-1,-1,1,T2", 506000, -1, 0, 2, kUntouched, "TP3, 506.000, -1, 7 MHz"},
      {kTer, "K5,177.5,x,0,0", 177500, 2, 1, 1, kUntouched, "K5, 177.500, InversOFF, 6 MHz"},
      {kTer, "K40,626.166", 626166, -1, 0, 0, kUntouched, "K40, 626.166"},
      {kTer, "K41,634,7,65538,65536", 634000, -1, 0, 0, kUntouched, "K41, 634.000, 7, 65536"},
      {kCable, "S26,346,2", 346000, kUntouched, kUntouched, kUntouched, 3,
       "S26, 346.000, 8 MHz"},
      {kCable, "TP1,113.5,0", 113500, kUntouched, kUntouched, kUntouched, 1,
       "TP1, 113.500, 6 MHz"},
      {kCable, "TP2,121,9", 121000, kUntouched, kUntouched, kUntouched, 0, "TP2, 121.000, 9"},
      // Empty fields vanish: the frequency field is "8".
      {kCable, "474,,8", 8000, kUntouched, kUntouched, kUntouched, 0, "474, 8.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string path = DvbFile(c.entry);
    DVBParam block = Untouched();
    std::string text;
    double mhz = 0;
    ASSERT_TRUE(ReadTransponder(c.type, 1, 20, path, 1, &block, text, mhz));
    EXPECT_EQ(block.lFrequency, c.khz);
    EXPECT_EQ(block.lSpectralInversion, c.inversion);
    EXPECT_EQ(block.lModulation, c.modulation);
    EXPECT_EQ(block.lSymbolRate, c.symbolRate);
    EXPECT_EQ(block.lPolarisation, c.polarisation);
    EXPECT_EQ(block.lOrbitalPos, kUntouched);
    EXPECT_EQ(text, c.text);
  }
}

TEST(TransponderFileEntries, BadEntriesAreRefusedAndLeaveTheBlockAlone) {
  // "nan" and "inf" are texts that a number parser may accept, so they need refusing as well.
  // 0.0004 MHz is 0.4 kHz and leaves no whole kHz, and 2147483.648 MHz is 2^31 kHz, one more than
  // a LONG holds.
  const char* entries[] = {"", "11836", "abc,H,27500", "nan,H,27500", "inf,V,1",
                           "-11836,H,27500", "0.0004,H,1", "1e30,H,27500", "2147483.648,H,1",
                           ",,,,"};
  for (const char* entry : entries) {
    SCOPED_TRACE(entry);
    const std::string path = DvbFile(entry);
    // Cable and terrestrial entries have their frequency in the second field. Here that is a
    // letter or absent, so the same texts fail for those types for another reason than for
    // satellites.
    for (int type : {kSat, kCable, kTer}) {
      DVBParam block = Untouched();
      std::string text = "old";
      double mhz = -1;
      EXPECT_FALSE(ReadTransponder(type, 1, 20, path, 1, &block, text, mhz));
      EXPECT_EQ(block.lFrequency, kUntouched);
      EXPECT_EQ(text, "old");
    }
  }
  // The largest frequency the block holds still reads.
  DVBParam block{};
  std::string text;
  double mhz = 0;
  EXPECT_TRUE(ReadTransponder(kSat, 1, 20, DvbFile("2147483.647,H,1"), 1, &block, text, mhz));
  EXPECT_EQ(block.lFrequency, 2147483647);
  // A refused entry is also reported in the trace at level 3, with its number, so a bad line can
  // be found in a long list.
  auto lines = LinesAtLevel(3, [&] {
    EXPECT_FALSE(ReadTransponder(kSat, 1, 20, DvbFile("junk,H,1"), 1, &block, text, mhz));
  });
  EXPECT_TRUE(AnyContains(lines, "entry 1 of"));
}

TEST(TransponderFileEntries, NumbersOutsideTheListAndMissingFiles) {
  // The section name is in lower case, there are spaces around keys and values, and key 2 is
  // absent. None of this hides the other entries.
  const std::string path =
      WriteFile("list.ini", "[dvb]\n 0 = 3 \n1=10714,H,22000\n3 = 10744 , V , 22000\n");
  CTransponderFile file(path);
  EXPECT_EQ(file.GetCount(), 3);
  DVBParam block{};
  std::string text;
  double mhz = 0;
  EXPECT_FALSE(file.ReadTransponder(kSat, 1, 20, 0, &block, text, mhz));
  EXPECT_FALSE(file.ReadTransponder(kSat, 1, 20, -1, &block, text, mhz));
  EXPECT_TRUE(file.ReadTransponder(kSat, 1, 20, 1, &block, text, mhz));
  // A gap makes only its own number fail; the count stays 3 and entry 3 still reads.
  EXPECT_FALSE(file.ReadTransponder(kSat, 1, 20, 2, &block, text, mhz));
  EXPECT_TRUE(file.ReadTransponder(kSat, 1, 20, 3, &block, text, mhz));
  // Spaces inside the entry stay with their field, so the text shows them around the V.
  EXPECT_EQ(text, "10744000,  V , 22000");
  EXPECT_FALSE(file.ReadTransponder(kSat, 1, 20, 4, &block, text, mhz));
  // A null block is refused even though entry 1 itself is good.
  EXPECT_FALSE(file.ReadTransponder(kSat, 1, 20, 1, nullptr, text, mhz));

  const std::string missing = platform::JoinPath(platform::Root(), "none.ini");
  EXPECT_EQ(ReadTransponderCount(missing), 0);
  EXPECT_FALSE(ReadTransponder(kSat, 1, 20, missing, 1, &block, text, mhz));
  // Without key 0 the count is 0, although entry 1 is there.
  EXPECT_EQ(ReadTransponderCount(WriteFile("nocount.ini", "[DVB]\n1=10714,H,22000\n")), 0);
}

TEST(TransponderFileEntries, DamagedCountsAndHeadersAreCut) {
  // A count is cut to the highest entry number present: 2147483647 becomes 7 because key 7 is the
  // last, and 99999999999 becomes 1. Negative counts and words give 0, as does a count with no
  // entries behind it. A position has to be a whole number up to 3600; otherwise, or when it is
  // missing, it reads as 0xFFFF.
  struct Case {
    const char* text;
    int count;
    WORD position;
  } cases[] = {
      {"[SATTYPE]\n1=192\n[DVB]\n0=2147483647\n1=1,H,1\n7=1,H,1\n", 7, 192},
      {"[SATTYPE]\n1=3600\n[DVB]\n0=-4\n1=1,H,1\n", 0, 3600},
      {"[SATTYPE]\n1=3601\n[DVB]\n0=many\n1=1,H,1\n", 0, 0xFFFF},
      {"[SATTYPE]\n1=19.2\n[DVB]\n0=99999999999\n1=1,H,1\n", 1, 0xFFFF},
      {"[SATTYPE]\n2=Astra\n[DVB]\n0=1\n", 0, 0xFFFF},
      {"\x01\xFF\xFE garbage \x80 [DVB\n0=5\n", 0, 0xFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CTransponderFile file(WriteFile("damaged.ini", c.text));
    EXPECT_EQ(file.GetCount(), c.count);
    EXPECT_EQ(file.GetOrbitalPos(), c.position);
  }
  auto lines = LinesAtLevel(3, [&] {
    // Key 1 is missing here, yet the count is 2: the highest number decides, not how many entries
    // there are.
    EXPECT_EQ(ReadTransponderCount(WriteFile("d.ini", "[DVB]\n0=40\n2=1,H,1\n")), 2);
  });
  EXPECT_TRUE(AnyContains(lines, "counts 40 entries, the last is 2"));
}

TEST(TransponderFileEntries, ValuesAreCutTo254Bytes) {
  // A name of 300 bytes: the value keeps 254, so the fields after it are lost.
  const std::string name(300, 'N');
  // The degree sign takes two bytes in UTF-8. After 251 letters the first one ends at byte 253,
  // and the second would be split by the cut at 254, so it is dropped whole. In entry 2 the text
  // before S2 is 19 + 240 = 259 bytes long, which puts the mark past the cut.
  const std::string path = WriteFile(
      "long.ini", "[CABTYPE]\n1=" + std::string(251, 'a') + "°°\n[DVB]\n0=2\n1=" + name +
                      ",346,2\n2=11836,H,27500,AUTO," + std::string(240, ' ') + "S2\n");
  CTransponderFile file(path);
  EXPECT_EQ(file.GetText("CABTYPE", "1"), std::string(251, 'a') + "°");  // no half "°"
  DVBParam block{};
  std::string text;
  double mhz = 0;
  EXPECT_FALSE(file.ReadTransponder(kCable, 1, 20, 1, &block, text, mhz));
  EXPECT_TRUE(file.ReadTransponder(kSat, 1, 20, 2, &block, text, mhz));
  EXPECT_EQ(block.lModulation, 20);  // "S2" lay beyond the cut
}

TEST(TransponderFileEntries, EntriesForTheLnbTestDialog) {
  // This reader knows two polarisations only: H and L give 1, the rest 2, where ReadTransponder
  // gives L and R values of their own. The letter may stand anywhere in the field, as in " xh ",
  // and a negative symbol rate becomes 0.
  struct Case {
    const char* entry;
    LONG khz, polarisation, symbolRate;
  } cases[] = {{"12188,h,27500", 12188000, 1, 27500}, {"12188.010,V,27500", 12188010, 2, 27500},
               {"11000,L,22000,3/4,S2", 11000000, 1, 22000}, {"11000,R,22000", 11000000, 2, 22000},
               {"11000, xh ,22000", 11000000, 1, 22000}, {"11000,X,-5", 11000000, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    DVBParam block = Untouched();
    std::string entry;
    double mhz = 0;
    ASSERT_TRUE(ReadSatTransponder(DvbFile(c.entry), 1, &block, entry, mhz));
    // The entry comes back as it stands in the file, not rebuilt from the parsed fields.
    EXPECT_EQ(entry, c.entry);
    EXPECT_EQ(block.lFrequency, c.khz);
    EXPECT_EQ(block.lPolarisation, c.polarisation);
    EXPECT_EQ(block.lSymbolRate, c.symbolRate);
    EXPECT_EQ(block.lModulation, kUntouched);
    EXPECT_EQ(block.lSpectralInversion, kUntouched);
  }
  // Three fields are needed here, so "12188,h" is refused, whereas ReadTransponder takes an entry
  // without a symbol rate.
  for (const char* bad : {"12188,h", "x,h,27500", ""}) {
    DVBParam block = Untouched();
    std::string entry = "old";
    double mhz = 0;
    EXPECT_FALSE(ReadSatTransponder(DvbFile(bad), 1, &block, entry, mhz)) << bad;
    EXPECT_EQ(entry, "old");
    EXPECT_EQ(block.lFrequency, kUntouched);
  }
}

TEST(TransponderFileEntries, SymbolRates) {
  // The second field is a modulation code as in ModulationOfCode: code 4 gives 11, and the unknown
  // code 9 gives 0 without failing the read. A missing code, or a rate that is negative or no
  // number, does fail it.
  const std::string path = WriteFile(
      "rates.ini", "[SYMBOLRATES]\n0=6\n1=6900,4,1\n2=6875.5,2\n3=6900\n4=abc,4\n5=5217,9,0\n"
                   "6=-6900,4\n");
  struct Case {
    const char* key;
    BOOL ok;
    int symbolRate, modulation;
  } cases[] = {{"1", TRUE, 6900, 11}, {"2", TRUE, 6875, 3}, {"3", FALSE, -1, -1},
               {"4", FALSE, -1, -1},  {"5", TRUE, 5217, 0}, {"6", FALSE, -1, -1},
               {"7", FALSE, -1, -1}};
  for (const auto& c : cases) {
    // Presetting -1 shows that a failed read hands out neither value, even where one field was
    // readable, as with "6900" alone.
    int modulation = -1, symbolRate = -1;
    EXPECT_EQ(ReadSymbolRate(c.key, path, modulation, symbolRate), c.ok) << c.key;
    EXPECT_EQ(symbolRate, c.symbolRate) << c.key;
    EXPECT_EQ(modulation, c.modulation) << c.key;
  }
  // The count includes the entries that cannot be read, so a caller has to check the result for
  // each number.
  EXPECT_EQ(CTransponderFile(path).GetSymbolRateCount(), 6);
}

}  // namespace
