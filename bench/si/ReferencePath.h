// The reference: libdvbpsi decoding the same stream, as a receiver built on it would. Every
// section is CRC-checked, every table of a new version is decoded, and every descriptor whose
// tag the SI library decodes into a class of its own is decoded too (the other descriptors are
// kept as bytes by both). Tables are freed after their callback, as the SI library frees the
// older versions it replaces. Benchmark only: the product does not link libdvbpsi.
#pragma once

#include <cstddef>
#include <cstdint>

namespace si_bench {

struct ReferenceResult {
  uint64_t tables = 0;  // tables decoded, PMTs and the time tables left out
  uint64_t pmts = 0;
  uint64_t descriptors = 0;  // descriptors decoded
};

ReferenceResult RunReference(const uint8_t* data, size_t size);

}  // namespace si_bench
