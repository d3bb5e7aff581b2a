// Writes an MPEG-2 program stream (ISO/IEC 13818-1, 2.5): packs of at most 2048 bytes, each a
// pack header and one PES packet; a system header in the first pack; video in stream 0xE0,
// MPEG audio in 0xC0, AC-3 in private stream 1 with the substream header players expect
// (substream 0x80, frame count, first access unit pointer). The system clock reference follows
// the data's timestamps and never goes back.
//
// Not thread-safe: the caller serialises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::media {

class ProgramStreamWriter {
 public:
  enum class Stream { Video, MpegAudio, Ac3Audio };
  static constexpr size_t kPackSize = 2048;

  // The next pack starts a new stream (system header again).
  void Reset();
  // Appends the packs for one access unit (or any run of elementary stream bytes) to `out`;
  // the timestamps (90 kHz, or INT64_MIN when absent) go with its first PES packet.
  void Write(Stream stream, const uint8_t* data, size_t size, int64_t pts, int64_t dts,
             std::vector<uint8_t>& out);
  // The program end code.
  static void End(std::vector<uint8_t>& out);

 private:
  void PackHeader(std::vector<uint8_t>& out);
  void SystemHeader(std::vector<uint8_t>& out) const;
  void AdvanceClock(int64_t timestamp, size_t bytes);

  bool m_started = false;
  int64_t m_scr = -1;  // 90 kHz
};

}  // namespace platform::media
