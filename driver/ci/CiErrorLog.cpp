/*
 * Looks each text up in a small ring of entries; a new text takes the next entry in turn, after
 * Summary has traced the old count.
 */
#include "driver/ci/CiErrorLog.h"

#include "foundation/Trace.h"

void CCiErrorLog::Summary(const Entry& e) {
  if (e.repeats)
    TraceErr("%s (repeated %u time%s)", e.text.c_str(), e.repeats, e.repeats == 1 ? "" : "s");
}

void CCiErrorLog::Report(DWORD now, const std::string& text) {
  for (Entry& e : m_entries) {
    if (e.text.empty() || e.text != text) continue;
    // Unsigned subtraction survives the clock's wrap: since 0xFFFFFF00 and now 0x100 give 512 ms.
    if (now - e.since < kPeriodMs) {
      ++e.repeats;
      return;
    }
    Summary(e);
    e.repeats = 0;
    e.since = now;
    TraceErr("%s", text.c_str());
    return;
  }
  Entry& e = m_entries[m_next];
  m_next = (m_next + 1) % kTexts;
  Summary(e);
  e = Entry{text, now, 0};
  TraceErr("%s", text.c_str());
}

void CCiErrorLog::Flush() {
  for (Entry& e : m_entries) {
    Summary(e);
    e = Entry{};
  }
  m_next = 0;
}
