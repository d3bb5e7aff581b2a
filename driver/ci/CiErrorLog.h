// The stack's error lines while a module misbehaves: the same few lines tend to come again
// several times a second (a module that went away, stays busy or keeps sending bad units).
// Each text is traced once; its repeats are counted and traced as one line with the count when
// the text comes back after a minute, on Flush, or when newer texts push it out.
#pragma once

#include <array>
#include <string>

#include "platform/core/Types.h"

class CCiErrorLog {
 public:
  static constexpr DWORD kPeriodMs = 60000;
  static constexpr size_t kTexts = 8;

  ~CCiErrorLog() { Flush(); }

  // One error line at stack time `now` (milliseconds, wrapping).
  void Report(DWORD now, const std::string& text);
  // Traces the counts of every text that repeated and forgets them all.
  void Flush();

 private:
  struct Entry {
    std::string text;
    DWORD since = 0;
    unsigned repeats = 0;
  };
  static void Summary(const Entry& e);

  std::array<Entry, kTexts> m_entries;
  size_t m_next = 0;  // entry taken by the next new text
};
