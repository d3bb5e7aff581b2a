/*
 * Answers questions about the system from constants, the C library, the machine registry and a
 * callback. The version class and the NT answer are fixed, while processor and DirectX version are
 * read through CRegistry on each call. Display facts come from the function last given to
 * SetDisplayInfoProvider, kept in an atomic pointer because it is shared by the whole process.
 */
#include "foundation/system/SystemInfo.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "foundation/system/Registry.h"
#include "foundation/Trace.h"

namespace {

constexpr int kDottedVersionBuffer = 50;
constexpr const char* kEnvironmentKey =
    "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kMediaFrameworkKey = "Software\\Microsoft\\DirectX";
// Linux answers as the newest system line of the table.
constexpr DWORD kReportedMajor = 6;
constexpr DWORD kReportedMinor = 1;

std::atomic<DisplayInfoProvider> g_displayProvider{nullptr};

}  // namespace

BOOL FormatDottedVersion(DWORD version, char* buffer, int bufferSize) {
  if (!buffer || bufferSize < kDottedVersionBuffer) return FALSE;
  std::snprintf(buffer, static_cast<size_t>(bufferSize), "%1d.%1d.%1d.%1d",
                static_cast<int>((version >> 24) & 0xFF), static_cast<int>((version >> 16) & 0xFF),
                static_cast<int>((version >> 8) & 0xFF), static_cast<int>(version & 0xFF));
  return TRUE;
}

int OSVersionClassOf(DWORD major, DWORD minor) {
  if (major == 4 && minor == 90) return 1;
  if (major == 4 && minor == 10) return 2;
  if (major == 5 && minor == 0) return 3;
  if (major == 5 && minor == 1) return 4;
  // Major 6 matches with any minor, while 4 and 5 need an exact pair; 5.2 or 10.0 therefore falls
  // through to 0.
  if (major == 6) return 5;
  return 0;
}

void GetOSVersionClass(int& versionClass) {
  versionClass = OSVersionClassOf(kReportedMajor, kReportedMinor);
}

BOOL IsWinNT() { return TRUE; }

BOOL Is64BitProcessor() {
  std::string architecture;
  CRegistry registry;
  // A value that cannot be read gives the same FALSE as "x86", so FALSE does not prove a 32-bit
  // processor.
  if (!registry.ReadStringLM(kEnvironmentKey, "PROCESSOR_ARCHITECTURE", architecture))
    return FALSE;
  TraceImportant("CPU: %s", architecture.c_str());
  return architecture != "x86";
}

int GetUtcOffset() {
  time_t now = time(nullptr);
  struct tm local;
  // The fallback 0 looks the same as a zone on UTC. Zones west of it give negative values; one
  // hour ahead is 3600.
  if (!localtime_r(&now, &local)) return 0;
  return static_cast<int>(local.tm_gmtoff);
}

BOOL ParseDirectXVersion(const std::string& value, double& number, std::string& text) {
  // Only the length is checked. Text without digits in these places still succeeds, with the
  // number 0 and the text "0.00".
  if (value.size() != 12) return FALSE;
  // "4.09.00.0904": characters 3 to 7 are the number, the last two the revision.
  double parsed = std::strtod(value.substr(2, 5).c_str(), nullptr);
  // For "4.09.00.0904" the number is "09.00" and the revision "04"; 96 + 4 is the code of d, so
  // the text becomes "9.00 d".
  int revision = std::atoi(value.substr(10, 2).c_str());
  char buffer[32];
  // The revision shows as a letter (1 is a); one outside the alphabet shows as nothing.
  if (revision <= 0 || revision > 26)
    std::snprintf(buffer, sizeof buffer, "%.02f", parsed);
  else
    std::snprintf(buffer, sizeof buffer, "%.02f %c", parsed, static_cast<char>(96 + revision));
  number = parsed;
  text = buffer;
  return TRUE;
}

BOOL GetDirectXVersion(double& number, std::string& text) {
  std::string value;
  CRegistry registry;
  // The std::string arguments select the ReadStringLM form that grows its buffer; plain texts
  // would select the one limited to 200 bytes.
  if (!registry.ReadStringLM(std::string(kMediaFrameworkKey), std::string("Version"), value))
    return FALSE;
  return ParseDirectXVersion(value, number, text);
}

void SetDisplayInfoProvider(DisplayInfoProvider provider) { g_displayProvider.store(provider); }

BOOL GetDisplayInfo(std::string& text, std::string& adapter) {
  // Loaded once, so the null test and the call see the same provider even if another thread
  // replaces it in between.
  DisplayInfoProvider provider = g_displayProvider.load();
  DisplayFacts facts;
  if (!provider || !provider(facts)) return FALSE;
  char size[64], depth[32], rate[32], line[160];
  std::snprintf(size, sizeof size, "%d x %d pixel", facts.width, facts.height);
  std::snprintf(depth, sizeof depth, "%d bit", facts.bitsPerPixel);
  std::snprintf(rate, sizeof rate, "%d Hz", facts.refreshHz == 0 ? 75 : facts.refreshHz);
  std::snprintf(line, sizeof line, "%s  (%s) (%s)", size, depth, rate);
  text = line;
  adapter = facts.adapter;
  return TRUE;
}
