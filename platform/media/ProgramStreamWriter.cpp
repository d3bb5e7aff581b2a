#include "platform/media/ProgramStreamWriter.h"

#include <algorithm>

#include "platform/media/AudioFrames.h"
#include "platform/media/Sample.h"

namespace platform::media {

namespace {

constexpr uint8_t kVideoId = 0xE0, kAudioId = 0xC0, kPrivate1 = 0xBD, kAc3Substream = 0x80;
constexpr uint32_t kMuxRate = 25200;  // units of 50 bytes/s: 10.08 Mbit/s
// The clock runs this far behind the data's decoding times, the room decoders buffer.
constexpr int64_t kScrLead = 90000 * 4 / 10;
constexpr int64_t kWrap = int64_t(1) << 33;
// Timestamps this far behind the clock are a new time base, not late data.
constexpr int64_t kMaxClockStep = 2 * 90000;

void Put16(std::vector<uint8_t>& out, size_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

// A PTS or DTS field: the 4-bit prefix, 33 bits with marker bits.
void PutTimestamp(std::vector<uint8_t>& out, uint8_t prefix, int64_t t) {
  t &= kWrap - 1;
  out.push_back(uint8_t(prefix << 4 | (t >> 29 & 0x0E) | 1));
  Put16(out, size_t((t >> 14 & 0xFFFE) | 1));
  Put16(out, size_t((t << 1 & 0xFFFE) | 1));
}

// Offsets of the AC-3 frames that start in data, found from the first sync word on.
std::vector<size_t> Ac3FrameStarts(const uint8_t* data, size_t size) {
  std::vector<size_t> starts;
  size_t at = 0;
  while (at + 1 < size && !(data[at] == 0x0B && data[at + 1] == 0x77)) ++at;
  AudioFrameInfo info;
  while (at < size && ParseAc3Frame(data + at, size - at, &info)) {
    starts.push_back(at);
    at += info.size;
  }
  return starts;
}

}  // namespace

void ProgramStreamWriter::Reset() {
  m_started = false;
  m_scr = -1;
}

void ProgramStreamWriter::AdvanceClock(int64_t timestamp, size_t bytes) {
  // At least the time the previous pack takes at the mux rate; with a timestamp, the lead
  // before it. A jump of the timestamps (a new time base) takes the clock along.
  int64_t next = m_scr < 0 ? 0 : (m_scr + int64_t(bytes) * 90000 / (kMuxRate * 50)) & (kWrap - 1);
  if (timestamp != kNoTime) {
    int64_t wanted = (timestamp - kScrLead) & (kWrap - 1);
    int64_t ahead = (wanted - next) & (kWrap - 1);
    if (ahead >= kWrap / 2) ahead -= kWrap;
    if (m_scr < 0 || ahead > 0 || ahead < -kMaxClockStep) next = wanted;
  }
  m_scr = next;
}

void ProgramStreamWriter::PackHeader(std::vector<uint8_t>& out) {
  const int64_t scr = m_scr;
  out.insert(out.end(), {0x00, 0x00, 0x01, 0xBA});
  out.push_back(uint8_t(0x44 | (scr >> 27 & 0x38) | (scr >> 28 & 0x03)));
  out.push_back(uint8_t(scr >> 20));
  out.push_back(uint8_t((scr >> 12 & 0xF8) | 0x04 | (scr >> 13 & 0x03)));
  out.push_back(uint8_t(scr >> 5));
  out.push_back(uint8_t((scr << 3 & 0xF8) | 0x04));  // extension 0
  out.push_back(0x01);
  out.push_back(uint8_t(kMuxRate >> 14));
  out.push_back(uint8_t(kMuxRate >> 6));
  out.push_back(uint8_t((kMuxRate << 2 & 0xFC) | 0x03));
  out.push_back(0xF8);  // no stuffing
}

void ProgramStreamWriter::SystemHeader(std::vector<uint8_t>& out) const {
  static const uint8_t streams[][3] = {
      {kVideoId, 0xE0, 0xE8},    // P-STD buffer 232 kB (1024-byte units)
      {kAudioId, 0xC0, 0x20},    // 4 kB (128-byte units)
      {kPrivate1, 0xE0, 0x3A}};  // 58 kB
  out.insert(out.end(), {0x00, 0x00, 0x01, 0xBB});
  Put16(out, 6 + sizeof streams);
  out.push_back(uint8_t(0x80 | (kMuxRate >> 15)));
  out.push_back(uint8_t(kMuxRate >> 7));
  out.push_back(uint8_t((kMuxRate << 1 & 0xFE) | 1));
  out.push_back(0x04 | 0x00);  // audio bound 1, not fixed, not constrained
  out.push_back(0xE1);         // locked audio and video, marker, video bound 1
  out.push_back(0xFF);
  for (const auto& s : streams) out.insert(out.end(), s, s + 3);
}

void ProgramStreamWriter::Write(Stream stream, const uint8_t* data, size_t size, int64_t pts,
                                int64_t dts, std::vector<uint8_t>& out) {
  const uint8_t id = stream == Stream::Video ? kVideoId
                     : stream == Stream::MpegAudio ? kAudioId
                                                    : kPrivate1;
  std::vector<size_t> frames;
  if (stream == Stream::Ac3Audio) frames = Ac3FrameStarts(data, size);
  if (dts != kNoTime && pts != kNoTime && ((dts - pts) & (kWrap - 1)) == 0) dts = kNoTime;
  size_t done = 0;
  size_t lastPack = 0;
  bool first = true;
  while (done < size) {
    const int64_t stamp = first ? (dts != kNoTime ? dts : pts) : kNoTime;
    AdvanceClock(stamp, lastPack);
    size_t packStart = out.size();
    PackHeader(out);
    if (!m_started) {
      SystemHeader(out);
      m_started = true;
    }
    const bool withPts = first && pts != kNoTime, withDts = withPts && dts != kNoTime;
    const size_t headerData = withDts ? 10 : withPts ? 5 : 0;
    const size_t substream = stream == Stream::Ac3Audio ? 4 : 0;
    const size_t fixed = (out.size() - packStart) + 9 + headerData + substream;
    const size_t chunk = std::min(size - done, kPackSize - fixed);
    out.insert(out.end(), {0x00, 0x00, 0x01, id});
    Put16(out, 3 + headerData + substream + chunk);
    out.push_back(first ? 0x84 : 0x80);  // '10', data alignment on the unit's first packet
    out.push_back(uint8_t(withDts ? 0xC0 : withPts ? 0x80 : 0x00));
    out.push_back(uint8_t(headerData));
    if (withPts) PutTimestamp(out, withDts ? 0x3 : 0x2, pts);
    if (withDts) PutTimestamp(out, 0x1, dts);
    if (substream) {
      auto in = [&](size_t f) { return f >= done && f < done + chunk; };
      size_t count = size_t(std::count_if(frames.begin(), frames.end(), in));
      auto firstFrame = std::find_if(frames.begin(), frames.end(), in);
      size_t pointer = firstFrame == frames.end() ? 0 : *firstFrame - done + 1;
      out.push_back(kAc3Substream);
      out.push_back(uint8_t(std::min<size_t>(count, 255)));
      Put16(out, pointer);
    }
    out.insert(out.end(), data + done, data + done + chunk);
    done += chunk;
    lastPack = out.size() - packStart;
    first = false;
  }
}

void ProgramStreamWriter::End(std::vector<uint8_t>& out) {
  out.insert(out.end(), {0x00, 0x00, 0x01, 0xB9});
}

}  // namespace platform::media
