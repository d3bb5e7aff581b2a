#include "foundation/CmdLineParams.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <string_view>
#include <vector>

#include "foundation/IniFile.h"

namespace {

std::string Trimmed(std::string_view text) { return std::string(CIniFile::Trim(text)); }

// One pair of double quotes around the text goes; a lone quote at either end goes too.
std::string Unquoted(std::string text) {
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  if (!text.empty() && text.back() == '"') text.pop_back();
  return text;
}

// The fields between ";"; empty ones (runs of ";", a leading or trailing one) vanish.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// What follows the first occurrence of the tag; false when the tag is missing or nothing
// follows it.
bool TaggedValue(std::string_view field, std::string_view tag, std::string_view& value) {
  size_t at = field.find(tag);
  if (at == std::string_view::npos || at + tag.size() >= field.size()) return false;
  value = field.substr(at + tag.size());
  return true;
}

// Decimal with an optional sign after leading blanks, ending at the first other character; no
// digits give 0. False only when the number does not fit an int.
bool DecimalValue(std::string_view text, int& out) {
  text = CIniFile::Trim(text);  // the number ends at its first non-digit anyway
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<int64_t>(INT_MAX) + 1) return false;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return false;
  out = static_cast<int>(value);
  return true;
}

// Two hexadecimal digits (either case) at `at`, or -1.
int HexByte(const std::string& text, size_t at) {
  if (at + 2 > text.size()) return -1;
  const char* first = text.data() + at;
  unsigned value = 0;
  auto [end, error] = std::from_chars(first, first + 2, value, 16);
  return error == std::errc() && end == first + 2 ? static_cast<int>(value) : -1;
}

// A text the parser gives back unchanged from its field: no separator, no quote that would end
// the quoted path or file, no control character; with edgeBlanksTrimmed also no blank at either
// end, because the parser trims that field.
bool Carriable(const std::string& text, bool edgeBlanksTrimmed) {
  for (unsigned char c : text)
    if (c == ';' || c == '"' || c < 0x20 || c == 0x7F) return false;
  return !edgeBlanksTrimmed || CIniFile::Trim(text).size() == text.size();
}

// The tagged fields after the device code, in their order.
bool ParseTaggedFields(const std::vector<std::string_view>& fields, size_t next,
                       CCmdLineParams& out) {
  std::string_view value;
  auto tagged = [&](std::string_view tag) {
    return next < fields.size() && TaggedValue(fields[next++], tag, value);
  };
  if (!tagged("P:")) return false;
  out.m_strProductKey = Trimmed(value);
  if (!tagged("D:") || !DecimalValue(value, out.m_nDuration)) return false;
  if (!tagged("Key:")) return false;
  out.m_strServiceKey = Trimmed(value);
  if (!tagged("File:")) return false;
  out.m_strFile = Unquoted(Trimmed(value));
  if (!(tagged("FM:") && DecimalValue(value, out.m_nFM) && tagged("TO:") &&
        DecimalValue(value, out.m_nTO) && tagged("SO:") && DecimalValue(value, out.m_nSO) &&
        tagged("EO:") && DecimalValue(value, out.m_nEO)))
    return false;
  // Optional: commands of writers that know no job time end here.
  if (tagged("JT:")) {
    const std::string_view digits = CIniFile::Trim(value);
    int64_t time = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
    if (error == std::errc() && end == digits.data() + digits.size() && time > 0)
      out.m_tJobTime = time;
  }
  return true;
}

}  // namespace

CCmdLineParams::CCmdLineParams(const char* deviceCode)
    : m_strDeviceCode(deviceCode ? deviceCode : "") {}

int CCmdLineParams::GetDeviceCount() {
  m_strDeviceCode = Trimmed(m_strDeviceCode);
  if (m_strDeviceCode.size() < 6) return -1;
  return HexByte(m_strDeviceCode, 0);
}

int CCmdLineParams::DeviceField(int n, size_t offset) {
  int count = GetDeviceCount();
  if (count < 0 || m_strDeviceCode.size() != 4 * static_cast<size_t>(count) + 2) return -1;
  if (n < 0 || n >= count) return -1;
  return HexByte(m_strDeviceCode, offset + 4 * static_cast<size_t>(n));
}

bool CCmdLineParams::IsJobOver(int64_t now) const {
  if (m_tJobTime <= 0) return false;
  const int64_t minutes = std::max<int64_t>(m_nDuration, 1);
  return now >= m_tJobTime + minutes * 60;
}

bool CCmdLineParams::IsSameJob(const CCmdLineParams& other, bool withJobTime) const {
  return CIniFile::Trim(m_strDeviceCode) == CIniFile::Trim(other.m_strDeviceCode) &&
         m_strProductKey == other.m_strProductKey && m_nDuration == other.m_nDuration &&
         m_strServiceKey == other.m_strServiceKey && m_strFile == other.m_strFile &&
         m_nFM == other.m_nFM && m_nTO == other.m_nTO && m_nSO == other.m_nSO &&
         m_nEO == other.m_nEO && (!withJobTime || m_tJobTime == other.m_tJobTime);
}

int CCmdLineParams::GetDeviceType(int n) { return DeviceField(n, 2); }

int CCmdLineParams::GetDeviceIndex(int n) { return DeviceField(n, 4); }

std::string JoinArguments(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

BOOL ParseCmdLine(const char* text, CCmdLineParams& out, BOOL withProgramPath,
                  BOOL deviceCodeOnly) {
  if (!text) return FALSE;
  std::vector<std::string_view> fields = Fields(text);
  size_t next = 0;
  if (withProgramPath) {
    if (next >= fields.size()) return FALSE;
    out.m_strProgramPath = Unquoted(Trimmed(fields[next++]));
  }
  if (next >= fields.size()) return FALSE;
  out.m_strDeviceCode = std::string(fields[next++]);
  if (deviceCodeOnly) return TRUE;
  return ParseTaggedFields(fields, next, out) ? TRUE : FALSE;
}

BOOL BuildJobParameters(std::string& out, int duration, const std::string& deviceCode,
                        const std::string& programPath, const std::string& productKey,
                        const std::string& serviceKey, const std::string& file, int fm, int to,
                        int so, int eo) {
  if (!Carriable(programPath, false) || !Carriable(file, false) || !Carriable(deviceCode, true) ||
      !Carriable(productKey, true) || !Carriable(serviceKey, true))
    return FALSE;
  out = "\"" + programPath + "\"; " + deviceCode + ";P: " + productKey +
        ";D: " + std::to_string(duration) + ";Key: " + serviceKey + ";File: \"" + file +
        "\";FM: " + std::to_string(fm) + ";TO: " + std::to_string(to) +
        ";SO: " + std::to_string(so) + ";EO: " + std::to_string(eo);
  return TRUE;
}

BOOL BuildCmdLine(std::string& out, int duration, const std::string& deviceCode,
                  const std::string& launcherPath, const std::string& programPath,
                  const std::string& productKey, const std::string& serviceKey,
                  const std::string& file, int fm, int to, int so, int eo) {
  std::string parameters;
  if (!Carriable(launcherPath, false) ||
      !BuildJobParameters(parameters, duration, deviceCode, programPath, productKey, serviceKey,
                          file, fm, to, so, eo))
    return FALSE;
  out = "\"" + launcherPath + "\" " + parameters;
  return TRUE;
}
