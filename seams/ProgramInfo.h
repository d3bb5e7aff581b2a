// The programme information record the info view shows: the play graph fills one with the file
// position, the guide collector a present/following pair.
#pragma once

#include <cstdint>
#include <string>

struct PROGRAM_INFO {
  std::string Name;      // duration, or the event name
  std::string Text;      // position, or the event's short text
  int32_t Percent = 0;   // position in percent, or 0 present / 1 following
  int32_t Flag = 0;      // 1 at the end of a file, or the event id (low 16 bits)
  std::string TimeText;  // play state text, or the event's start time
};
