/*
 * Collects trace lines from any thread in one locked list while a TraceCapture lives. Hook, list
 * and level are shared by the process, so captures must not overlap: the first to end removes the
 * hook for both.
 */
#include "tests/common/TraceCapture.h"

#include <mutex>

#include "foundation/Trace.h"

namespace testing_support {
namespace {
std::mutex g_mutex;
std::vector<std::string> g_lines;
void Hook(const char* line) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_lines.emplace_back(line);
}
}  // namespace

TraceCapture::TraceCapture(int level) : m_previousLevel(glbTraceLevel) {
  Clear();
  glbTraceLevel = level;
  SetTraceOutputHook(&Hook);
}

TraceCapture::~TraceCapture() {
  SetTraceOutputHook(nullptr);
  glbTraceLevel = m_previousLevel;
}

std::vector<std::string> TraceCapture::Lines() const {
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_lines;
}

bool TraceCapture::Contains(const std::string& text) const {
  // Lines() returns a copy, so the lock is not held during the search.
  for (const auto& l : Lines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

void TraceCapture::Clear() {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_lines.clear();
}

}  // namespace testing_support
