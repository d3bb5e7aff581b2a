// A demo broadcast of another day for a rig: the build's encoded streams multiplexed anew with
// the broadcast clock starting where a test needs it.
#pragma once

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/devices/VirtualReceivers.h"
#include "tests/whole/ProgramRig.h"

namespace whole {

// The time (UTC) in the format.
inline std::string FormatUtc(std::time_t time, const char* format) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, format, &utc);
  return text;
}

// The demo set with its broadcast clock starting at `start` (its day: start's UTC date),
// multiplexed into the rig's home from the build's encoded streams; the root's receivers replay
// it. Empty on success, else what failed.
inline std::string UseDemoSetStartingAt(ProgramRig& rig, std::time_t start) {
  const std::string work = rig.Home() + "/demo-work";
  const std::string out = rig.Home() + "/demo";
  std::error_code error;
  // A copy: the generator writes its logs into the folder.
  std::filesystem::copy(LUMIVOX_DEMO_WORK, work, std::filesystem::copy_options::recursive, error);
  if (error) return "cannot copy " + std::string(LUMIVOX_DEMO_WORK) + ": " + error.message();
  std::string output;
  if (ProgramRig::RunTool({LUMIVOX_DEMO_GEN, "--out", out, "--work", work, "--ffmpeg",
                           LUMIVOX_FFMPEG, "--utc-start", FormatUtc(start, "%Y-%m-%dT%H:%M:%SZ"),
                           "--jobs", "2"},
                          &output) != 0)
    return "the demo generator failed: " + output;
  std::ofstream ini(rig.Root() + "/receivers.ini", std::ios::binary | std::ios::trunc);
  ini << platform::DefaultReceiversIni(out);
  return ini.flush() ? std::string() : "cannot write receivers.ini";
}

}  // namespace whole
