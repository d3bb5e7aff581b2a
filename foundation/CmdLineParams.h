// One scheduled job as both programs pass it around, and its two texts: the job command line the
// scheduler stores (written by BuildCmdLine) and the shorter mailbox command the job launcher
// hands to a running TV program (see MailboxWriter.h). ParseCmdLine reads both, and the TV
// program's own start-up command line.
//
// Fields are separated by ";" and nothing is escaped, so BuildCmdLine refuses every value the
// parser would not give back unchanged.
//
// DeviceCode: hexadecimal text (either case), blanks around it ignored: two digits for the
// number of devices N, then per device two digits of its category and two of its index; valid
// only with exactly 4N + 2 characters and at least 6. A job names one device ("%02x%02x%02x" of
// 1, category and index).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Types.h"

// The TV program's product key.
constexpr const char* kProductTelvana = "_BDA";

class CCmdLineParams {
 public:
  CCmdLineParams() = default;
  // Everything at its default but the device code.
  explicit CCmdLineParams(const char* deviceCode);
  virtual ~CCmdLineParams() = default;
  CCmdLineParams(const CCmdLineParams&) = default;
  CCmdLineParams& operator=(const CCmdLineParams&) = default;

  // N, or -1 when the code has fewer than 6 characters or its count is no hexadecimal number.
  // Trims the stored code in place.
  int GetDeviceCount();
  // Category or index of device n (0 .. N-1); -1 when the code is not valid (length not
  // 4N + 2), n is out of range or the digits are not hexadecimal.
  int GetDeviceType(int n);
  int GetDeviceIndex(int n);

  int m_nDuration = 0;           // job length in minutes ("D:")
  std::string m_strProductKey;   // product the job is for ("P:")
  std::string m_strSpare;        // not used by the parser or the writers
  std::string m_strProgramPath;  // program to start, without quotes
  std::string m_strDeviceCode;   // as parsed, blanks included until GetDeviceCount trims it
  std::string m_strServiceKey;   // the channel's 20-digit service key ("Key:")
  std::string m_strFile;         // recording file, without quotes ("File:")
  int m_nFM = 1;                 // job options, handed through unchanged
  int m_nTO = 1;
  int m_nSO = 0;
  int m_nEO = 0;
  int m_nQueued = 0;           // set by the receiving side while the job waits
  int64_t m_tReceiveTime = 0;  // set by the receiving side when the job arrives
  // When the job launcher began the hand-over, seconds since the epoch ("JT:" of the mailbox
  // command); 0 when the command came without it.
  int64_t m_tJobTime = 0;

  // Whether the job's time has passed at `now` (seconds since the epoch): its hand-over began at
  // least its duration ago (a minute at least). A job without a known time never is.
  bool IsJobOver(int64_t now) const;
  // Whether both describe the same job: the same receiver (blanks around the code ignored),
  // product, duration, service, file and options, and with withJobTime the same job time. The
  // program path and what the receiving side sets do not count.
  bool IsSameJob(const CCmdLineParams& other, bool withJobTime) const;

 private:
  int DeviceField(int n, size_t offset);
};

// Parses `text` into `out`. The text is split at ";" (runs of ";" are one separator). With
// withProgramPath the first field is the program path (trimmed, one pair of quotes removed);
// then comes the device code (kept as it stands); with deviceCodeOnly the parse ends there.
// Then the fields "P:", "D:", "Key:", "File:", "FM:", "TO:", "SO:", "EO:" follow in this order,
// each holding its tag and something after it; texts are trimmed (the file also loses one pair
// of quotes), numbers are decimal with an optional sign and end at the first other character.
// FALSE for a null text, a missing field, a missing tag, a tag with nothing after it or a
// number out of the int range; the fields read until then keep their new values. A field "JT:"
// right after "EO:" gives the job's time (ignored when it is no number); other fields after
// "EO:" are ignored, so readers that know no job time still take the command.
//
// withProgramPath expects the parameter part of a job command line (program path onwards), as
// the job launcher receives it, never the whole line with the launcher's own path.
BOOL ParseCmdLine(const char* text, CCmdLineParams& out, BOOL withProgramPath, BOOL deviceCodeOnly);

// A program's command line as both programs read it: the arguments after the program's name,
// joined with blanks.
std::string JoinArguments(int argc, char** argv);

// The parameter part of the job command line: the program path in quotes, "; " and the device
// code, ";P: ", ";D: ", ";Key: ", ";File: " with the file in quotes, ";FM: %i;TO: %i;SO: %i;EO:
// %i". It is what the job launcher gets as one argument. FALSE (out unchanged) when a text holds
// ";", a double quote or a control character, or the device code, product key or service key
// begins or ends with a blank: the parser would not give such values back.
BOOL BuildJobParameters(std::string& out, int duration, const std::string& deviceCode,
                        const std::string& programPath, const std::string& productKey,
                        const std::string& serviceKey, const std::string& file, int fm, int to,
                        int so, int eo);

// The whole job command line: the launcher path in quotes and a blank, then the parameter part.
// FALSE (out unchanged) on the values BuildJobParameters refuses, or a launcher path that holds
// ";", a double quote or a control character; the job dialog reports it.
BOOL BuildCmdLine(std::string& out, int duration, const std::string& deviceCode,
                  const std::string& launcherPath, const std::string& programPath,
                  const std::string& productKey, const std::string& serviceKey,
                  const std::string& file, int fm, int to, int so, int eo);
