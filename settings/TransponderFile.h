// The transponder and region files: INI files that come with the installation, one folder per
// network type beside the program ("SatFiles", "CabFiles", "TerFiles"), each file named by a
// number 0..3600 in four digits and ".ini" (the orbital position of a satellite, or the region
// number of a cable or terrestrial region).
//
// Sections and keys:
//   [SATTYPE] 1 orbital position (tenths of a degree), 2 satellite name
//   [CABTYPE] 1 cable entry name, 2 second name; [TERTYPE] 1 country, 2 region
//   [DVB]     0 number n of entries, 1..n one entry each, comma-separated fields:
//             satellite   frequency MHz, polarisation H/V/L/R, symbol rate kS/s, code rate
//                         ("3/4", "AUTO"), "S2" (else DVB-S), modulation ("QPSK", "8PSK",
//                         "16APSK", "32APSK", "AUTO")
//             cable       name, frequency MHz, bandwidth code
//             terrestrial name, frequency MHz, inversion code, modulation code, bandwidth code,
//                         "T2" for DVB-T2, pipe id 0..255 of a DVB-T2 entry (none: the first)
//   [SYMBOLRATES] (cable) 0 count m, 1..m symbol rate kS/s, modulation code, default flag
// Codes: modulation 0..4 QAM 16..256 (anything else automatic); inversion 0 off, 1 on (anything
// else automatic); bandwidth 0..3 6, 7, 8 MHz, automatic.
//
// Every value is cut to 254 bytes; fields are split at commas with empty fields dropped (so
// later fields move forward). Frequencies are decimal MHz, rounded to the nearest kHz. Code
// rate, modulation, "T2" and the pipe go into the block's delivery details (DVBParam.h);
// programs that read only the fields before them read these files as they did.
// Reading never writes; a missing folder, file, section or key reads as empty or 0.
//
// Threads: any; a CTransponderFile object is a parsed copy of one file, used by one thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/IniFile.h"
#include "platform/core/Types.h"
#include "si/DVBParam.h"

// Values the readers store in the tuning block (see DVBParam).
namespace tuning {
inline constexpr LONG kModulationNotDefined = 0;  // the tuner finds it
inline constexpr LONG kModulationQam16 = 1;
inline constexpr LONG kModulationQam32 = 2;
inline constexpr LONG kModulationQam64 = 3;
inline constexpr LONG kModulationQam128 = 7;
inline constexpr LONG kModulationQam256 = 11;
inline constexpr LONG kModulationQpsk = 20;
inline constexpr LONG kModulationDvbS2 = 23;  // what the satellite lists mark "S2"
inline constexpr LONG kModulation8Psk = 27;
inline constexpr LONG kInversionNotSet = -1;  // the tuner finds it
inline constexpr LONG kInversionAutomatic = 1;
inline constexpr LONG kInversionNormal = 2;
inline constexpr LONG kInversionInverted = 3;
inline constexpr LONG kBandwidthNotDefined = 0;
inline constexpr LONG kBandwidth6MHz = 1;
inline constexpr LONG kBandwidth7MHz = 2;
inline constexpr LONG kBandwidth8MHz = 3;
inline constexpr LONG kBandwidthAuto = 4;
}  // namespace tuning

// The folder of a network type's files (the program folder and "SatFiles", "CabFiles" or
// "TerFiles", no trailing separator; empty when the program's own path cannot be read) and the
// files' extension "ini". Network types other than 2 and 3 use the satellite folder.
void GetTransponderFolder(int networkType, std::string& folder, std::string& extension);
// The path of file `number` in the folder ("0192.ini" for 192); empty above 3600.
void GetTransponderFileName(const std::string& folder, std::string& path, WORD number);

// The fields of a value: split at commas, empty fields dropped ("474,,8" is two fields).
std::vector<std::string> SplitTransponderFields(std::string_view value);
// The stored choice of symbol-rate keys ("1,3,") lists the key as one of its fields: whole
// numbers are compared, so "1" is not listed in "11,12".
bool KeyListed(const std::string& stored, const std::string& key);

// The modulation value of a modulation code (0..4); kModulationNotDefined for any other.
LONG ModulationOfCode(int code);
// The bandwidth index of a bandwidth code with its text ("BW:6MHz", "BW:7MHz", "BW:8MHz",
// "BW:AUTO"; "BW:NOT_DEFINED" and index 0 for any other code).
int GetBandwidthText(WORD code, std::string& text);

class CTransponderFile {
 public:
  static constexpr const char* SAT_SECTION = "SATTYPE";
  static constexpr const char* CABLE_SECTION = "CABTYPE";
  static constexpr const char* TERRESTRIAL_SECTION = "TERTYPE";
  static constexpr size_t MAX_VALUE_BYTES = 254;

  // Reads the file; a missing or unreadable one reads as empty.
  explicit CTransponderFile(const std::string& path);

  // The section that names the file's satellite or region for a network type.
  static const char* TypeSection(int networkType);
  // A value, cut to MAX_VALUE_BYTES; empty when missing.
  std::string GetText(const char* section, const char* key) const;
  // [SATTYPE] 1; CLnb::NO_ORBITAL_POS when missing, not a number or outside 0..3600.
  WORD GetOrbitalPos() const;
  // [DVB] 0, 0 when missing; [SYMBOLRATES] 0 likewise. A count above the highest numbered
  // entry of the section is cut to it (traced), so a damaged count costs no empty reads.
  int GetCount() const { return m_count; }
  int GetSymbolRateCount() const { return m_symbolRateCount; }

  // Entry n into the tuning block and its display text, with its frequency in MHz. Satellite
  // entries take `inversion` and `modulation` (23 when marked "S2"); cable and terrestrial
  // entries set only what their fields give and leave the rest of the block as it was;
  // satellite and terrestrial entries set the delivery details (nothing known: zero). FALSE
  // for n < 1, a missing or empty entry, an entry of fewer than two fields or one whose
  // frequency is no number of MHz within 1 kHz .. 2147483647 kHz (traced).
  BOOL ReadTransponder(int networkType, int inversion, int modulation, int n, DVBParam* block,
                       std::string& text, double& frequencyMHz) const;
  // Satellite entry n as the LNB test dialog shows it: the entry's text as read, frequency,
  // polarisation (1 for H and L, 2 otherwise) and symbol rate into the block, nothing else.
  // FALSE as above, and for an entry of fewer than three fields.
  BOOL ReadSatTransponder(int n, DVBParam* block, std::string& entry, double& frequencyMHz) const;
  // The [SYMBOLRATES] entry of the key: symbol rate (whole kS/s) and modulation value. FALSE
  // when the entry is missing or has fewer than two fields.
  BOOL ReadSymbolRate(const std::string& key, int& modulation, int& symbolRate) const;
  // The keys "1".."m" of the [SYMBOLRATES] entries of at least three fields that the stored
  // choice lists (KeyListed), in key order.
  std::vector<std::string> ChosenSymbolRateKeys(const std::string& stored) const;

 private:
  int CountOf(const char* section) const;
  std::string Entry(const char* section, int n) const;

  CIniFile m_file;
  std::string m_path;  // for traces
  int m_count = 0;
  int m_symbolRateCount = 0;
};

// One-step forms of the readers, for a file read once.
int ReadTransponderCount(const std::string& path);
BOOL ReadTransponder(int networkType, int inversion, int modulation, const std::string& path,
                     int n, DVBParam* block, std::string& text, double& frequencyMHz);
BOOL ReadSatTransponder(const std::string& path, int n, DVBParam* block, std::string& entry,
                        double& frequencyMHz);
BOOL ReadSymbolRate(const std::string& key, const std::string& path, int& modulation,
                    int& symbolRate);
