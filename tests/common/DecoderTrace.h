// Reading the decoders' per-sample trace lines (trace level 5): "<decoder>: sample, pts P,
// N bytes[, key picture], running H:MM:SS.nnnnnnnnn", the running time in GStreamer's notation,
// as its sinks log theirs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace testing_support {

// GStreamer's "H:MM:SS.nnnnnnnnn" in nanoseconds; -1 when the text does not start with one.
inline int64_t ParseGstTime(const char* text) {
  unsigned h = 0, m = 0, s = 0;
  unsigned long long ns = 0;
  if (std::sscanf(text, "%u:%u:%u.%llu", &h, &m, &s, &ns) != 4) return -1;
  return ((int64_t(h) * 60 + m) * 60 + s) * 1'000'000'000LL + int64_t(ns);
}

// The running time (ns) of a key picture's sample line of the decoder named (any decoder when
// empty); -1 when the line is not one.
inline int64_t KeyPictureRunningNs(const std::string& line, const std::string& decoder = {}) {
  const size_t at = line.find(decoder + ": sample, pts ");
  if (at == std::string::npos) return -1;
  const std::string key = ", key picture, running ";
  const size_t running = line.find(key, at);
  return running == std::string::npos ? -1 : ParseGstTime(line.c_str() + running + key.size());
}

}  // namespace testing_support
