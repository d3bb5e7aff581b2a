// DVB texts of the CAM (EN 300 468 Annex A, as broadcast texts) as UTF-8 lines: the broadcast
// text decoder converts them, and the CR/LF control code splits them into the lines the page
// shows one below the other. Every output is valid UTF-8 whatever the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CCamText {
 public:
  // At least one line (an empty or missing text gives one empty line).
  static std::vector<std::string> ToUtf8Lines(const uint8_t* text, size_t length);
};
