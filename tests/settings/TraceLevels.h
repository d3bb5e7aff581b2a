// Which trace lines an action writes at a given trace level, to tell error-level lines from
// message-level ones.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/common/TraceCapture.h"

namespace settings_test {

inline std::vector<std::string> LinesAtLevel(int level, const std::function<void()>& action) {
  testing_support::TraceCapture capture(level);
  action();
  return capture.Lines();
}

inline bool AnyContains(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace settings_test
