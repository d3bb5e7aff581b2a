/*
 * Reads transponder lists from ini files and turns a numbered entry into a tuning block and a
 * display text. The constructor loads the file once and fixes both entry counts; the const readers
 * then fetch a value, split it at its commas and decode the fields by position, which depends on
 * the network type. An entry that is too short or has no usable frequency is refused before any
 * output changes, while an odd optional field just gets a neutral code. The free functions at the
 * end load the whole file for a single read, so a loop over entries is better served by one
 * CTransponderFile.
 */
#include "settings/TransponderFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/PathHelpers.h"
#include "foundation/Trace.h"
#include "platform/core/Path.h"
#include "platform/devices/Devices.h"
#include "settings/Lnb.h"

namespace {

// Cable and terrestrial have their own field layouts; any other network type is treated as
// satellite.
constexpr int kCable = 2;
constexpr int kTerrestrial = 3;
constexpr WORD kMaxFileNumber = 3600;
constexpr const char* kExtension = "ini";
// In this section and the next, key "0" declares the number of entries and the keys from "1" on
// hold them.
constexpr const char* kDvbSection = "DVB";
constexpr const char* kSymbolRateSection = "SYMBOLRATES";
// A field that is not there: its code is no code of any table.
constexpr int kMissingCode = INT_MIN;

using Fields = std::vector<std::string>;

// The leading decimal number as atoi reads it (blanks, sign, digits), clamped to int; 0 when
// there is none.
int CodeOf(const std::string& text) {
  // On overflow strtoll stops at the limits of long long, so even an overlong number reaches the
  // clamps below with the right sign.
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Keeps an absent field apart from a stored 0, which is a valid code: a third terrestrial field of
// "0" means normal inversion, a missing one means not set.
int FieldCode(const Fields& fields, size_t index) {
  return index < fields.size() ? CodeOf(fields[index]) : kMissingCode;
}

const std::string& FieldText(const Fields& fields, size_t index) {
  static const std::string kEmpty;
  return index < fields.size() ? fields[index] : kEmpty;
}

// Decimal MHz into kHz, rounded to the nearest kHz so that "128.010" is 128010 kHz.
bool ParseFrequency(const std::string& text, double& mhz, LONG& khz) {
  mhz = std::strtod(text.c_str(), nullptr);
  const double rounded = std::round(mhz * 1000.0);
  // Tested as a double, because casting NaN, infinity or a too large value to an integer is
  // undefined. Text without a number gives 0 and fails here too. By now `mhz` is already
  // overwritten, so callers pass a local.
  if (!std::isfinite(rounded) || rounded < 1.0 || rounded > static_cast<double>(INT32_MAX))
    return false;
  khz = static_cast<LONG>(rounded);
  return true;
}

// A symbol rate in kS/s with its fraction cut off; 0 for anything that is no such number.
LONG SymbolRateOf(const std::string& text) {
  const double value = std::strtod(text.c_str(), nullptr);
  // The negated form also catches NaN, for which both comparisons are false. A text of "27500.7"
  // passes and gives 27500.
  if (!(value >= 0.0 && value <= static_cast<double>(INT_MAX))) return 0;
  return static_cast<LONG>(value);
}

// Only ASCII letters change, so UTF-8 bytes stay intact and the locale plays no part.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Compares the whole field and expects upper case: "H" gives 1, "HV" gives 0.
LONG PolarisationOf(const std::string& upper) {
  if (upper == "H") return 1;
  if (upper == "V") return 2;
  if (upper == "L") return 3;
  if (upper == "R") return 4;
  return 0;
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Bandwidth codes 0..3 (6, 7, 8 MHz, automatic) as the index the tuning block holds. Codes are
// compared whole: 65536 is no 6 MHz code.
int BandwidthIndex(int code) {
  // The index is the code plus one, so 0 (6 MHz) gives 1 and 3 (automatic) gives 4; kMissingCode
  // falls outside the range.
  return code >= 0 && code <= 3 ? code + 1 : static_cast<int>(tuning::kBandwidthNotDefined);
}

// "6 MHz" .. "8 MHz" for bandwidth codes 0..2, else the field as it stands.
std::string BandwidthItem(int code, const std::string& field) {
  return code >= 0 && code <= 2 ? std::to_string(6 + code) + " MHz" : field;
}

// An empty item leaves no stray separator: "A", "" and "8 MHz" give "A, 8 MHz".
void Append(std::string& text, const std::string& item) {
  if (item.empty()) return;
  if (!text.empty()) text += ", ";
  text += item;
}

// Cuts at `limit` bytes without splitting a UTF-8 sequence.
std::string Cut(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[cut] is the first byte to go. While it is a continuation byte, the cut lies inside a
  // character and moves back to that character's first byte: "aé" has 3 bytes, and a limit of 2
  // moves the cut to 1 and leaves "a".
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

platform::CodeRate CodeRateOf(const std::string& text) {
  static constexpr std::pair<const char*, platform::CodeRate> kRates[] = {
      {"1/2", platform::CodeRate::R1_2}, {"2/3", platform::CodeRate::R2_3},
      {"3/4", platform::CodeRate::R3_4}, {"5/6", platform::CodeRate::R5_6},
      {"7/8", platform::CodeRate::R7_8}, {"8/9", platform::CodeRate::R8_9},
      {"3/5", platform::CodeRate::R3_5}, {"4/5", platform::CodeRate::R4_5},
      {"9/10", platform::CodeRate::R9_10}, {"NONE", platform::CodeRate::None}};
  for (const auto& [name, rate] : kRates)
    if (text == name) return rate;
  return platform::CodeRate::Any;
}

// Case counts: "8psk" gives Any, just as an absent field does.
platform::PskModulation PskModulationOf(const std::string& text) {
  if (text == "QPSK") return platform::PskModulation::Qpsk;
  if (text == "8PSK") return platform::PskModulation::Psk8;
  if (text == "16APSK") return platform::PskModulation::Apsk16;
  if (text == "32APSK") return platform::PskModulation::Apsk32;
  return platform::PskModulation::Any;
}

// A pipe id of a DVB-T2 entry: a whole number 0..255, else none.
uint32_t PlpOf(const std::string& text) {
  // At most three digits keep atoi within int, so only 256 to 999 is left to refuse below.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return platform::kAnyStream;
  const int plp = std::atoi(text.c_str());
  return plp <= 255 ? uint32_t(plp) : platform::kAnyStream;
}

// Satellite: frequency, polarisation, symbol rate, code rate, "S2", modulation; inversion and
// modulation code are the caller's.
void FillSatellite(const Fields& fields, int inversion, int modulation, DVBParam& block,
                   std::string& text) {
  const std::string polarisation = Upper(fields[1]);
  const bool s2 = FieldText(fields, 4) == "S2";
  block.lSpectralInversion = inversion;
  // "S2" overrides the caller's modulation; the kind of PSK goes into the delivery details
  // instead.
  block.lModulation = s2 ? tuning::kModulationDvbS2 : modulation;
  platform::DeliveryDetails details;
  details.secondGeneration = s2;
  details.innerFec = CodeRateOf(FieldText(fields, 3));
  details.modulation = PskModulationOf(FieldText(fields, 5));
  SetDeliveryDetails(block, details);
  block.lSymbolRate = SymbolRateOf(FieldText(fields, 2));
  block.lPolarisation = PolarisationOf(polarisation);
  // Built last because it reads the block: the frequency is shown in kHz here, not in MHz as for
  // cable and terrestrial. The fields "11778", "v", "27500" give "11778000, V, 27500".
  text = std::to_string(block.lFrequency) + ", " + polarisation + ", " +
         std::to_string(block.lSymbolRate);
}

// Cable: name, frequency, bandwidth code (kept where satellites keep the polarisation).
void FillCable(const Fields& fields, double mhz, DVBParam& block, std::string& text) {
  const int bandwidth = FieldCode(fields, 2);
  // Nothing else in the block is written for cable, so modulation, inversion, symbol rate and
  // delivery details keep what the caller had there.
  block.lPolarisation = BandwidthIndex(bandwidth);
  Append(text, fields[0]);
  Append(text, Format("%.3f", mhz));
  Append(text, BandwidthItem(bandwidth, FieldText(fields, 2)));
}

// Terrestrial: name, frequency, inversion code, modulation code, bandwidth code (kept where
// the others keep the symbol rate), "T2", pipe.
void FillTerrestrial(const Fields& fields, double mhz, DVBParam& block, std::string& text) {
  const int inversion = FieldCode(fields, 2);
  const int bandwidth = FieldCode(fields, 4);
  platform::DeliveryDetails details;
  details.secondGeneration = FieldText(fields, 5) == "T2";
  // Without "T2" the pipe field is ignored and streamId keeps its default.
  if (details.secondGeneration) details.streamId = PlpOf(FieldText(fields, 6));
  SetDeliveryDetails(block, details);
  // The entry's own codes decide here; the inversion and modulation given to ReadTransponder are
  // not used for terrestrial entries.
  block.lSpectralInversion = inversion == 0   ? tuning::kInversionNormal
                             : inversion == 1 ? tuning::kInversionInverted
                                              : tuning::kInversionNotSet;
  block.lModulation = ModulationOfCode(FieldCode(fields, 3));
  block.lSymbolRate = BandwidthIndex(bandwidth);
  Append(text, fields[0]);
  Append(text, Format("%.3f", mhz));
  Append(text, inversion == 0   ? std::string("InversOFF")
               : inversion == 1 ? std::string("InversON")
                                : FieldText(fields, 2));
  Append(text, BandwidthItem(bandwidth, FieldText(fields, 4)));
}

}  // namespace

// Empty fields are dropped and the later ones move up: "a,,b" gives "a" and "b". Positions in the
// result therefore count non-empty fields only; blanks are kept.
std::vector<std::string> SplitTransponderFields(std::string_view value) {
  std::vector<std::string> fields;
  size_t start = 0;
  // After a trailing comma, start equals size() for one more round, which adds nothing and then
  // ends the loop.
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    if (comma > start) fields.emplace_back(value.substr(start, comma - start));
    start = comma + 1;
  }
  return fields;
}

// Compares whole items, so "1" is not found in "10,11".
bool KeyListed(const std::string& stored, const std::string& key) {
  for (const std::string& listed : SplitTransponderFields(stored))
    if (listed == key) return true;
  return false;
}

// The extension is set even when the program's name is unknown; the folder is then empty, and
// GetTransponderFileName makes a bare file name of it.
void GetTransponderFolder(int networkType, std::string& folder, std::string& extension) {
  extension = kExtension;
  std::string program, name;
  GetExeFolderAndName(program, name);
  if (name.empty()) {
    folder.clear();
    return;
  }
  const char* sub = networkType == kCable         ? "CabFiles"
                    : networkType == kTerrestrial ? "TerFiles"
                                                  : "SatFiles";
  folder = platform::JoinPath(program, sub);
}

// An empty path means the number is above the limit. Numbers are padded to four digits: 192 gives
// "0192.ini".
void GetTransponderFileName(const std::string& folder, std::string& path, WORD number) {
  path.clear();
  if (number > kMaxFileNumber) return;
  char name[16];
  std::snprintf(name, sizeof name, "%04u.%s", static_cast<unsigned>(number), kExtension);
  path = folder.empty() ? std::string(name) : platform::JoinPath(folder, name);
}

// The order of the array is the code: 0 stands for QAM 16 and 4 for QAM 256.
LONG ModulationOfCode(int code) {
  static constexpr LONG kValues[] = {tuning::kModulationQam16, tuning::kModulationQam32,
                                     tuning::kModulationQam64, tuning::kModulationQam128,
                                     tuning::kModulationQam256};
  return code >= 0 && code <= 4 ? kValues[code] : tuning::kModulationNotDefined;
}

// A known code gives an index of 1 to 4, hence the -1: code 2 has index 3 and text "BW:8MHz". The
// undefined value has to be caught first, as it is no place in the array.
int GetBandwidthText(WORD code, std::string& text) {
  static constexpr const char* kTexts[] = {"BW:6MHz", "BW:7MHz", "BW:8MHz", "BW:AUTO"};
  const int index = BandwidthIndex(code);
  text = index == tuning::kBandwidthNotDefined ? "BW:NOT_DEFINED" : kTexts[index - 1];
  return index;
}

// The load has to come before the counts, which read m_file and are not taken again later.
CTransponderFile::CTransponderFile(const std::string& path) : m_path(path) {
  m_file.Load(path);
  m_count = CountOf(kDvbSection);
  m_symbolRateCount = CountOf(kSymbolRateSection);
}

const char* CTransponderFile::TypeSection(int networkType) {
  return networkType == kCable         ? CABLE_SECTION
         : networkType == kTerrestrial ? TERRESTRIAL_SECTION
                                       : SAT_SECTION;
}

// The class reads all its values through here, so the byte limit holds for each; a cut can shorten
// or lose the last fields.
std::string CTransponderFile::GetText(const char* section, const char* key) const {
  return Cut(m_file.GetString(section, key), MAX_VALUE_BYTES);
}

std::string CTransponderFile::Entry(const char* section, int n) const {
  return GetText(section, std::to_string(n).c_str());
}

// One to four digits and nothing else, so a sign or a fraction gives NO_ORBITAL_POS, and the
// number fits a WORD.
WORD CTransponderFile::GetOrbitalPos() const {
  const std::string text(CIniFile::Trim(GetText(SAT_SECTION, "1")));
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 4)
    return CLnb::NO_ORBITAL_POS;
  const int position = std::atoi(text.c_str());
  return IsValidOrbitalPos(position) ? static_cast<WORD>(position) : CLnb::NO_ORBITAL_POS;
}

// Returns the smaller of the declared count and the highest numbered key, so a count that is too
// large does not send callers through entries that are not there. Declared 500 with last key 42
// gives 42 and a warning; declared 10 gives 10. Gaps stay in the count, so a reader may still fail
// for a number within it.
int CTransponderFile::CountOf(const char* section) const {
  const int declared = CodeOf(GetText(section, "0"));
  if (declared <= 0) return 0;
  int last = 0;
  for (const std::string& key : m_file.GetKeyNames(section)) {
    const std::string_view name = CIniFile::Trim(key);
    // Nine digits at most keep atoi within int. Key "0" passes as well but can't raise the
    // maximum.
    if (!name.empty() && name.size() <= 9 &&
        name.find_first_not_of("0123456789") == std::string_view::npos)
      last = std::max(last, std::atoi(std::string(name).c_str()));
  }
  if (declared <= last) return declared;
  TraceWarning("CTransponderFile: [%s] of %s counts %d entries, the last is %d", section,
               m_path.c_str(), declared, last);
  return last;
}

BOOL CTransponderFile::ReadTransponder(int networkType, int inversion, int modulation, int n,
                                       DVBParam* block, std::string& text,
                                       double& frequencyMHz) const {
  if (n < 1 || !block) return FALSE;
  Fields fields = SplitTransponderFields(Entry(kDvbSection, n));
  if (fields.size() < 2) return FALSE;
  // Trims the name of a cable or terrestrial entry, or the frequency of a satellite one.
  fields[0] = std::string(CIniFile::Trim(fields[0]));
  const bool sat = networkType != kCable && networkType != kTerrestrial;
  double mhz = 0;
  LONG khz = 0;
  // Parsed into locals, so a failure leaves the block, the text and the frequency untouched.
  if (!ParseFrequency(sat ? fields[0] : fields[1], mhz, khz)) {
    TraceWarning("CTransponderFile: entry %d of %s has no valid frequency", n, m_path.c_str());
    return FALSE;
  }
  block->lFrequency = khz;
  frequencyMHz = mhz;
  // FillCable and FillTerrestrial append to the text, so it has to start empty.
  text.clear();
  if (sat)
    FillSatellite(fields, inversion, modulation, *block, text);
  else if (networkType == kCable)
    FillCable(fields, mhz, *block, text);
  else
    FillTerrestrial(fields, mhz, *block, text);
  return TRUE;
}

// Stricter than ReadTransponder in that the symbol rate field must be there. The entry comes back
// as stored, and the block changes only in the three members set below.
BOOL CTransponderFile::ReadSatTransponder(int n, DVBParam* block, std::string& entry,
                                          double& frequencyMHz) const {
  if (n < 1 || !block) return FALSE;
  const std::string value = Entry(kDvbSection, n);
  const Fields fields = SplitTransponderFields(value);
  if (fields.size() < 3) return FALSE;
  double mhz = 0;
  LONG khz = 0;
  if (!ParseFrequency(fields[0], mhz, khz)) {
    TraceWarning("CTransponderFile: entry %d of %s has no valid frequency", n, m_path.c_str());
    return FALSE;
  }
  // H and L are the 18 V side of the LNB; the dialog knows H and V only.
  const bool horizontal = fields[1].find_first_of("HhLl") != std::string::npos;
  block->lFrequency = khz;
  block->lPolarisation = horizontal ? 1 : 2;
  block->lSymbolRate = SymbolRateOf(fields[2]);
  entry = value;
  frequencyMHz = mhz;
  return TRUE;
}

// An entry of "6900,2" gives the rate 6900 and QAM 64. An unknown modulation code is no failure
// and comes back as not defined.
BOOL CTransponderFile::ReadSymbolRate(const std::string& key, int& modulation,
                                      int& symbolRate) const {
  const Fields fields = SplitTransponderFields(GetText(kSymbolRateSection, key.c_str()));
  if (fields.size() < 2) return FALSE;
  const int rate = CodeOf(fields[0]);
  if (rate <= 0) {
    TraceWarning("CTransponderFile: symbol rate %s of %s is no rate", key.c_str(),
                 m_path.c_str());
    return FALSE;
  }
  symbolRate = rate;
  modulation = ModulationOfCode(CodeOf(fields[1]));
  return TRUE;
}

// The keys come in file order and without repeats: a stored "3,1,3" gives "1" and "3". Numbers
// above the count are left out.
std::vector<std::string> CTransponderFile::ChosenSymbolRateKeys(const std::string& stored) const {
  const Fields listed = SplitTransponderFields(stored);
  std::vector<std::string> keys;
  for (int n = 1; n <= m_symbolRateCount; ++n) {
    const std::string key = std::to_string(n);
    // A third field is required here, although ReadSymbolRate makes do with two.
    if (SplitTransponderFields(GetText(kSymbolRateSection, key.c_str())).size() >= 3 &&
        std::find(listed.begin(), listed.end(), key) != listed.end())
      keys.push_back(key);
  }
  return keys;
}

int ReadTransponderCount(const std::string& path) { return CTransponderFile(path).GetCount(); }

BOOL ReadTransponder(int networkType, int inversion, int modulation, const std::string& path,
                     int n, DVBParam* block, std::string& text, double& frequencyMHz) {
  return CTransponderFile(path).ReadTransponder(networkType, inversion, modulation, n, block,
                                                text, frequencyMHz);
}

BOOL ReadSatTransponder(const std::string& path, int n, DVBParam* block, std::string& entry,
                        double& frequencyMHz) {
  return CTransponderFile(path).ReadSatTransponder(n, block, entry, frequencyMHz);
}

// Both outputs keep their values when this returns FALSE.
BOOL ReadSymbolRate(const std::string& key, const std::string& path, int& modulation,
                    int& symbolRate) {
  return CTransponderFile(path).ReadSymbolRate(key, modulation, symbolRate);
}
