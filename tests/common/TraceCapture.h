// Captures the debug output of the trace functions for the lifetime of the object.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class TraceCapture {
 public:
  explicit TraceCapture(int level = 6);
  ~TraceCapture();
  std::vector<std::string> Lines() const;
  // True when a captured line contains the text.
  bool Contains(const std::string& text) const;
  void Clear();

 private:
  int m_previousLevel;
};

}  // namespace testing_support
