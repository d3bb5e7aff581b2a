/*
 * Cuts a whole elementary stream held in memory into access units and gives their duration in 90
 * kHz ticks. SplitAccessUnits empties the result and hands the stream to the splitter for its
 * format. The video splitters collect start code offsets first and cut between them, while the
 * audio splitters walk from frame header to frame header by computed length. Every unit is a copy
 * of its bytes, and the units of an accepted stream joined together give the stream again. On
 * failure the result may still hold the units cut before the error.
 */
#include "tools/demo/ElementaryStream.h"

#include <cstdio>
#include <memory>

#include "tools/demo/DemoSet.h"

namespace demo {
namespace {

constexpr size_t kMaxFileSize = 64u << 20;  // far above any demo stream

// Offsets of every 00 00 01 start code prefix.
std::vector<size_t> StartCodes(const std::vector<uint8_t>& s) {
  std::vector<size_t> codes;
  // The bound leaves one byte after each prefix, so callers may read s[at + 3] for every offset
  // returned. A prefix in the last three bytes is not reported.
  for (size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      codes.push_back(i);
      i += 2;
    }
  }
  return codes;
}

void Cut(const std::vector<uint8_t>& s, size_t from, size_t to, bool key,
         std::vector<AccessUnit>& units) {
  units.push_back({std::vector<uint8_t>(s.begin() + long(from), s.begin() + long(to)), key});
}

bool SplitMpeg2Video(const std::vector<uint8_t>& s, std::vector<AccessUnit>& units,
                     std::string& error) {
  constexpr uint8_t kPicture = 0x00, kSequenceHeader = 0xB3, kGroup = 0xB8;
  std::vector<size_t> codes = StartCodes(s);
  if (codes.empty() || codes.front() != 0) {
    error = "MPEG-2 video does not start with a start code";
    return false;
  }
  size_t unitStart = 0;
  bool hasPicture = false, key = false;
  for (size_t at : codes) {
    uint8_t code = s[at + 3];
    // A sequence or group header belongs to the picture that follows it, so it opens a unit only
    // once the current one has its picture. For the codes B3 B8 00 01 00 the only cut is before
    // the second 00; B3, B8, the first picture and its slice 01 stay together.
    bool opensUnit = code == kPicture || code == kSequenceHeader || code == kGroup;
    if (opensUnit && hasPicture) {
      Cut(s, unitStart, at, key, units);
      unitStart = at;
      hasPicture = false;
    }
    if (code == kPicture) {
      if (at + 5 >= s.size()) {
        error = "MPEG-2 video ends inside a picture header";
        return false;
      }
      hasPicture = true;
      key = (s[at + 5] >> 3 & 0x07) == 1;  // picture_coding_type I
    }
  }
  // Also refuses a stream that ends with a sequence or group header after its last picture.
  if (!hasPicture) {
    error = "MPEG-2 video ends without a picture";
    return false;
  }
  Cut(s, unitStart, s.size(), key, units);
  return true;
}

bool SplitH264(const std::vector<uint8_t>& s, std::vector<AccessUnit>& units, std::string& error) {
  constexpr uint8_t kIdr = 5, kDelimiter = 9;
  std::vector<size_t> codes = StartCodes(s);
  // A stream opening with 00 00 00 01 has its first prefix at offset 1. The extra zero is accepted
  // and stays in the first unit.
  bool leadingZero = !codes.empty() && codes.front() == 1 && s[0] == 0;
  if (codes.empty() || (codes.front() != 0 && !leadingZero) ||
      (s[codes.front() + 3] & 0x1F) != kDelimiter) {
    error = "H.264 stream does not start with an access unit delimiter";
    return false;
  }
  size_t unitStart = 0;
  bool key = false;
  for (size_t at : codes) {
    uint8_t type = s[at + 3] & 0x1F;
    // The first delimiter is at offset 0 or 1 while unitStart is 0, so it makes no cut and no
    // empty unit is produced.
    if (type == kDelimiter && at > unitStart + 1) {
      // A four-byte start code's zero byte belongs to the unit it opens.
      size_t from = (s[at - 1] == 0) ? at - 1 : at;
      Cut(s, unitStart, from, key, units);
      unitStart = from;
      key = false;
    }
    if (type == kIdr) key = true;
  }
  Cut(s, unitStart, s.size(), key, units);
  return true;
}

// MPEG-1 Layer II at 48 kHz: 1152 samples, 144 * bitrate / 48000 bytes plus the padding slot.
bool SplitMpegAudio(const std::vector<uint8_t>& s, std::vector<AccessUnit>& units,
                    std::string& error) {
  static const int kKbps[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                128, 160, 192, 224, 256, 320, 384, 0};
  for (size_t at = 0; at < s.size();) {
    // The length test comes first so that the header bytes can be read. The mask drops the
    // protection bit: FF FC and FF FD both pass.
    if (s.size() - at < 4 || s[at] != 0xFF || (s[at + 1] & 0xFE) != 0xFC) {
      error = "MPEG audio: no MPEG-1 Layer II frame header at byte " + std::to_string(at);
      return false;
    }
    int kbps = kKbps[s[at + 2] >> 4], rate = s[at + 2] >> 2 & 0x03, padding = s[at + 2] >> 1 & 1;
    if (kbps == 0 || rate != 1) {
      error = "MPEG audio: free format, a bad bit rate or not 48 kHz at byte " + std::to_string(at);
      return false;
    }
    // At 128 kbit/s without padding this is 144 * 128000 / 48000 = 384 bytes. The smallest rate
    // still gives 96, so the loop moves on with every frame.
    size_t length = size_t(144 * kbps * 1000 / 48000 + padding);
    if (length > s.size() - at) {
      error = "MPEG audio: the last frame is cut off";
      return false;
    }
    Cut(s, at, at + length, false, units);
    at += length;
  }
  if (units.empty()) {
    error = "MPEG audio: no frame";
    return false;
  }
  return true;
}

// AC-3 at 48 kHz: frmsizecod gives the frame size in 16-bit words.
bool SplitAc3(const std::vector<uint8_t>& s, std::vector<AccessUnit>& units, std::string& error) {
  static const int kWords[19] = {64,  80,  96,  112, 128, 160, 192,  224,  256, 320,
                                 384, 448, 512, 640, 768, 896, 1024, 1152, 1280};
  for (size_t at = 0; at < s.size();) {
    if (s.size() - at < 5 || s[at] != 0x0B || s[at + 1] != 0x77) {
      error = "AC-3: no sync frame at byte " + std::to_string(at);
      return false;
    }
    int fscod = s[at + 4] >> 6, frmsizecod = s[at + 4] & 0x3F;
    // The limit of 38 keeps frmsizecod / 2 inside the 19 entries of kWords.
    if (fscod != 0 || frmsizecod >= 38) {
      error = "AC-3: not 48 kHz or a bad frame size code at byte " + std::to_string(at);
      return false;
    }
    // Two neighbouring codes share a size at 48 kHz: 20 and 21 both give 384 words, 768 bytes.
    size_t length = size_t(kWords[frmsizecod / 2]) * 2;
    if (length > s.size() - at) {
      error = "AC-3: the last frame is cut off";
      return false;
    }
    Cut(s, at, at + length, false, units);
    at += length;
  }
  if (units.empty()) {
    error = "AC-3: no frame";
    return false;
  }
  return true;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool SplitAccessUnits(EsFormat format, const std::vector<uint8_t>& stream,
                      std::vector<AccessUnit>& units, std::string& error) {
  // The audio splitters take an empty result to mean that no frame was found, so leftovers of an
  // earlier call must go.
  units.clear();
  switch (format) {
    case EsFormat::Mpeg2Video:
      return SplitMpeg2Video(stream, units, error);
    case EsFormat::H264Video:
      return SplitH264(stream, units, error);
    case EsFormat::MpegAudio:
      return SplitMpegAudio(stream, units, error);
    case EsFormat::Ac3Audio:
      return SplitAc3(stream, units, error);
  }
  return false;
}

int64_t TicksPerAccessUnit(EsFormat format) {
  switch (format) {
    case EsFormat::Mpeg2Video:
    case EsFormat::H264Video:
      return kTicksPerSecond / kVideoFramesPerSecond;
    case EsFormat::MpegAudio:
      // Multiplying first keeps the integer division exact: 1152 * 90000 / 48000 = 2160 ticks, and
      // 2880 for AC-3 below.
      return 1152 * kTicksPerSecond / 48000;
    case EsFormat::Ac3Audio:
      return 1536 * kTicksPerSecond / 48000;
  }
  return 0;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  bytes.clear();
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    // Checked before the insert, so the buffer never holds more than the limit; a file of exactly
    // that size is accepted.
    if (bytes.size() + got > kMaxFileSize) {
      error = path + " is larger than an elementary stream of the demo set can be";
      return false;
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  // fread returns 0 both at the end of the file and on an error; only ferror tells a complete file
  // from a partial one.
  if (std::ferror(file.get())) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

}  // namespace demo
