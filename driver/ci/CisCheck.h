// Checks a module's Card Information Structure for the tuples a DVB Common Interface module
// must carry, and finds the configuration option register and the DVB configuration index.
// Works on untrusted bytes: every tuple and field is bounds-checked against the bytes given.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/core/Types.h"

struct CisResult {
  WORD corAddress = 0;  // TPCC_RADR
  BYTE corValue = 0;    // index of the last DVB configuration entry, 0 when none
  BYTE lastIndex = 0;   // TPCC_LAST
};

class CCisCheck {
 public:
  // `error` takes the error lines (default: traced each time); the card manager passes its
  // error log, which traces a line that comes again and again once, with its count.
  using ErrorSink = std::function<void(const char* text)>;
  CCisCheck(const BYTE* cis, size_t length, ErrorSink error = {})
      : m_cis(cis), m_length(length), m_error(std::move(error)) {}

  // True when the mandatory tuples are there and sound; reports what it finds.
  bool Check(CisResult& result);

  // Position of the first tuple with the tag at or after `start` within [start, end), or -1.
  // A tuple that would reach or pass the end fails the search; inside a tuple's body
  // (`inBody`) a sub-tuple may end exactly where the body ends.
  int FindTuple(size_t start, size_t end, BYTE tag, bool inBody = false) const;

 private:
  bool CheckVers1();
  bool CheckConfig(CisResult& result);
  void CheckConfigInterface(size_t body, size_t end);
  bool CheckEntries(CisResult& result);
  int DvbEntry(size_t tuple, BYTE lastIndex, BYTE& index);
  bool SkipFeatures(size_t& p, size_t end) const;
  bool SubTupleText(size_t& p, size_t end, BYTE tag, const char* text, const char* missing,
                    const char* wrong) const;
  void CheckTrailer(BYTE corValue);

  void Error(const char* text) const;

  BYTE At(size_t i) const { return i < m_length ? m_cis[i] : 0; }
  BYTE Link(size_t tuple) const { return At(tuple + 1); }

  const BYTE* m_cis;
  size_t m_length;
  ErrorSink m_error;
  size_t m_entrySearch = 0;  // where the next CFTABLE_ENTRY search starts
};
