/*
 * Splits a program stream into one video and one audio elementary stream, or cuts MPEG audio into
 * frames. On connection it reads the head of the source's file, Probe picks the stream ids from
 * it, and MakePins builds the output pins and sinks for that layout. Receive then appends each
 * sample to m_carry and lets ParsePs or ParseAudio consume whole units, keeping the unfinished
 * rest for the next sample. PES packets go through a PesAssembler to a StreamSink, which delivers
 * the payload on its pin.
 */
#include "platform/media/ProgramStreamSplitter.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/media/AudioFrames.h"
#include "platform/media/IFileSource.h"
#include "platform/media/MediaTrace.h"

namespace platform::media {

namespace {

constexpr size_t kProbeSize = 1024 * 1024;
constexpr uint8_t kPackStart = 0xBA, kSystemHeader = 0xBB, kEndCode = 0xB9, kPrivate1 = 0xBD;

bool IsStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// Where the next start code lies at or after `from`, or size when none does.
size_t FindStartCode(const uint8_t* data, size_t size, size_t from) {
  // The bound leaves room for the byte after the prefix, so at a returned position the code byte
  // can be read.
  for (size_t i = from; i + 3 < size; ++i)
    if (IsStartCode(data + i)) return i;
  return size;
}

// The length of the pack, system header, end code or PES packet at `p`; 0 when more bytes are
// needed to tell, SIZE_MAX for a start code that is none of them.
size_t UnitLength(const uint8_t* p, size_t available) {
  if (available < 4) return 0;
  uint8_t code = p[3];
  if (code == kEndCode) return 4;
  if (code == kPackStart) {
    if (available < 5) return 0;
    if ((p[4] & 0xC0) != 0x40) return 12;  // MPEG-1 pack
    // An MPEG-2 pack header ends with up to 7 stuffing bytes, counted in the low three bits: p[13]
    // = 0xFA gives 14 + 2 = 16.
    return available < 14 ? 0 : 14 + (p[13] & 0x07);
  }
  // Length bytes 0x07 0xEC say that 2028 bytes follow, so the unit is 2034 long.
  if (code >= kSystemHeader) return available < 6 ? 0 : 6 + (size_t(p[4]) << 8 | p[5]);
  return SIZE_MAX;
}

// Where the PES packet's data starts (MPEG-2 PES header), or 0 when it has no such header.
size_t PesPayloadOffset(const uint8_t* pes, size_t size) {
  if (size < 9 || (pes[6] & 0xC0) != 0x80) return 0;
  // pes[8] counts the optional header bytes after the first nine: a value of 5 puts the data at
  // 14.
  size_t offset = 9 + size_t(pes[8]);
  return offset < size ? offset : 0;
}

// MPEG-2 is told by a sequence header or picture start code, H.264 by a sequence parameter set or
// access unit delimiter. Other codes are passed over, and MPEG-2 is the answer when nothing
// matches.
MediaKind VideoKindOf(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 3 < size; ++i) {
    if (!IsStartCode(data + i)) continue;
    uint8_t code = data[i + 3];
    if (code == 0xB3 || code == 0x00) return MediaKind::Mpeg2Video;
    uint8_t nal = code & 0x1F;
    if ((code & 0x80) == 0 && (nal == 7 || nal == 9)) return MediaKind::H264Video;
  }
  return MediaKind::Mpeg2Video;
}

bool IsElementaryAudio(const uint8_t* data, size_t size) {
  AudioFrameInfo first, second;
  // One frame header can match by chance, so a second must follow directly at the end of the
  // first.
  return ParseMpegAudioFrame(data, size, &first) && first.size < size &&
         ParseMpegAudioFrame(data + first.size, size - first.size, &second);
}

}  // namespace

class ProgramStreamSplitter::StreamSink final : public PesSink {
 public:
  StreamSink(Pin* pin, uint8_t substream) : m_pin(pin), m_substream(substream) {}
  void OnPes(const PesUnit& unit) override {
    const uint8_t* data = unit.data;
    size_t size = unit.size;
    if (m_substream) {  // private stream 1: substream id, frame count, first unit pointer
      // Several substreams can share private stream 1, so packets of any but the chosen one are
      // ignored.
      if (size <= 4 || data[0] != m_substream) return;
      data += 4;
      size -= 4;
    }
    Sample s;
    s.data = data;
    s.size = size;
    s.pts = unit.pts;
    s.dts = unit.dts;
    s.discontinuity = unit.discontinuity;
    s.unitStart = true;
    m_pin->Deliver(s);
  }

 private:
  Pin* m_pin;
  uint8_t m_substream;
};

ProgramStreamSplitter::ProgramStreamSplitter(const Guid& classId, const char* name)
    : Component(classId, name) {
  m_input = AddPin(std::make_unique<Pin>(
      *this, "Input", PinDirection::Input,
      std::vector{MediaType::AnyOf(MediaMajor::Stream), MediaType::AnyOf(MediaMajor::Audio)}));
}

ProgramStreamSplitter::~ProgramStreamSplitter() = default;

ProgramStreamSplitter::Layout ProgramStreamSplitter::Probe(const uint8_t* data, size_t size) {
  Layout layout;
  if (IsElementaryAudio(data, size)) {
    layout.elementaryAudio = true;
    return layout;
  }
  // AC-3 is noted on the side and used only when no MPEG audio id turns up, whichever of them
  // comes first.
  uint8_t ac3Id = 0, ac3Substream = 0;
  bool sawPack = false;
  size_t at = FindStartCode(data, size, 0);
  while (at < size) {
    size_t length = UnitLength(data + at, size - at);
    if (length == SIZE_MAX) {
      at = FindStartCode(data, size, at + 1);
      continue;
    }
    if (length == 0 || at + length > size) break;  // cut off at the end of the head
    const uint8_t* unit = data + at;
    const uint8_t id = unit[3];
    sawPack = sawPack || id == kPackStart;
    // A nonzero offset lies inside the unit, so unit[payload] below can be read.
    size_t payload = id > kSystemHeader ? PesPayloadOffset(unit, length) : 0;
    if (payload) {
      if (id >= 0xE0 && id <= 0xEF && !layout.videoId) {
        layout.videoId = id;
        layout.videoKind = VideoKindOf(unit + payload, length - payload);
      } else if (id >= 0xC0 && id <= 0xDF && !layout.audioId) {
        layout.audioId = id;
      } else if (id == kPrivate1 && !ac3Id && unit[payload] >= 0x80 && unit[payload] <= 0x87) {
        ac3Id = id;
        ac3Substream = unit[payload];
      }
    }
    at = FindStartCode(data, size, at + length);
  }
  if (!sawPack) {  // not a program stream we can read: assume the usual streams
    layout.videoId = 0xE0;
    layout.audioId = 0xC0;
  } else if (!layout.audioId && ac3Id) {
    layout.audioId = ac3Id;
    layout.audioSubstream = ac3Substream;
    layout.audioKind = MediaKind::Ac3Audio;
  }
  return layout;
}

void ProgramStreamSplitter::Connected(Pin& pin) {
  if (&pin != m_input) return;
  Layout layout;
  layout.videoId = 0xE0;
  layout.audioId = 0xC0;
  auto* source = pin.ConnectedTo()->Owner().Query<IFileSource>();
  std::string path = source ? source->GetFileName() : std::string();
  if (!path.empty()) {
    std::vector<uint8_t> head(kProbeSize);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = fd >= 0 ? read(fd, head.data(), head.size()) : -1;
    if (fd >= 0) close(fd);
    if (n > 0) {
      layout = Probe(head.data(), size_t(n));
    } else {
      trace::Warning("%s: cannot read \"%s\"", Name().c_str(), path.c_str());
    }
  }
  MakePins(layout);
}

void ProgramStreamSplitter::MakePins(const Layout& layout) {
  m_layout = layout;
  auto ensure = [&](const char* name, bool wanted, MediaKind kind) -> Pin* {
    Pin* pin = FindPin(name);
    if (!wanted) {
      // A connected pin stays in place even when unwanted, but without a sink it gets no data.
      if (pin && !pin->IsConnected()) (void)RemovePin(name);
      return nullptr;
    }
    if (!pin)
      pin = AddPin(std::make_unique<Pin>(*this, name, PinDirection::Output,
                                         std::vector{MediaType::Of(kind)}));
    else if (!pin->IsConnected())
      pin->SetMediaTypes({MediaType::Of(kind)});
    return pin;
  };
  Pin* video = ensure("Video", !layout.elementaryAudio && layout.videoId, layout.videoKind);
  Pin* audio = ensure("Audio", layout.elementaryAudio || layout.audioId,
                      layout.elementaryAudio ? MediaKind::MpegAudio : layout.audioKind);
  m_videoSink = video ? std::make_unique<StreamSink>(video, 0) : nullptr;
  m_audioSink = audio ? std::make_unique<StreamSink>(audio, layout.audioSubstream) : nullptr;
}

void ProgramStreamSplitter::Reset() {
  m_carry.clear();
  m_videoPes.Reset();
  m_audioPes.Reset();
  m_audioTicks = 0;
  m_lost = false;
}

Result ProgramStreamSplitter::ChangeState(GraphState from, GraphState) {
  if (from == GraphState::Stopped) Reset();
  return Result::Ok;
}

void ProgramStreamSplitter::Receive(Pin&, const Sample& sample) {
  if (!sample.data || !sample.size) return;
  if (sample.discontinuity) {  // a seek: what was collected belongs elsewhere
    // Unlike Reset, this leaves m_audioTicks alone, so the times of elementary audio run on across
    // a seek.
    m_carry.clear();
    m_videoPes.Reset();
    m_audioPes.Reset();
    m_lost = true;
  }
  m_carry.insert(m_carry.end(), sample.data, sample.data + sample.size);
  size_t used = m_layout.elementaryAudio ? ParseAudio(m_carry.data(), m_carry.size())
                                         : ParsePs(m_carry.data(), m_carry.size());
  m_carry.erase(m_carry.begin(), m_carry.begin() + std::ptrdiff_t(used));
}

size_t ProgramStreamSplitter::ParsePs(const uint8_t* data, size_t size) {
  size_t at = 0;
  for (;;) {
    size_t next = FindStartCode(data, size, at);
    if (next == size) {  // keep the bytes that may begin a start code
      // With 1000 bytes left and no start code, 997 are skipped and 3 kept, since 00 00 01 may
      // still lack its code byte.
      size_t keep = std::min<size_t>(3, size - at);
      m_skipped.fetch_add(size - at - keep, std::memory_order_relaxed);
      return size - keep;
    }
    m_skipped.fetch_add(next - at, std::memory_order_relaxed);
    at = next;
    size_t length = UnitLength(data + at, size - at);
    if (length == 0) return at;
    if (length == SIZE_MAX) {
      m_skipped.fetch_add(1, std::memory_order_relaxed);
      ++at;
      continue;
    }
    // An incomplete unit stays in m_carry from its start code on and is parsed again when more has
    // arrived.
    if (at + length > size) return at;
    // End codes, packs and system headers (0xB9 to 0xBB) only frame the stream and go to no
    // output.
    if (data[at + 3] > kSystemHeader) OnPes(data + at, length);
    at += length;
  }
}

void ProgramStreamSplitter::OnPes(const uint8_t* pes, size_t size) {
  const uint8_t id = pes[3];
  if (id == m_layout.videoId && m_videoSink) {
    m_videoPes.Push(pes, size, true, m_lost, *m_videoSink);
  } else if (id == m_layout.audioId && m_audioSink) {
    m_audioPes.Push(pes, size, true, m_lost, *m_audioSink);
  } else {
    return;
  }
  // Only a packet handed to an assembler clears the mark, so packets of other streams do not use
  // it up.
  m_lost = false;
}

// Consecutive whole frames are gathered into a run and delivered as one sample, timed by the ticks
// counted before its first frame. Where no frame starts, the run ends and the search goes on one
// byte later.
size_t ProgramStreamSplitter::ParseAudio(const uint8_t* data, size_t size) {
  size_t at = 0, runStart = 0;
  int64_t runTicks = m_audioTicks;
  auto flush = [&] {
    if (at > runStart && m_audioSink) {
      Sample s;
      s.data = data + runStart;
      s.size = at - runStart;
      s.pts = runTicks;
      s.discontinuity = m_lost;
      s.unitStart = true;
      m_lost = false;
      FindPin("Audio")->Deliver(s);
    }
  };
  AudioFrameInfo info;
  while (at + 4 <= size) {
    if (!ParseMpegAudioFrame(data + at, size - at, &info) || info.size == 0) {
      flush();
      m_skipped.fetch_add(1, std::memory_order_relaxed);
      // With two 417-byte frames and a bad byte at 834, flush sends 834 bytes and the next run
      // starts at 835.
      runStart = ++at;
      runTicks = m_audioTicks;
      continue;
    }
    // A frame cut off by the end of the buffer is not consumed, so it is seen again with the next
    // sample.
    if (at + info.size > size) break;
    at += info.size;
    m_audioTicks += FrameTicks(info);
  }
  flush();
  return at;
}

}  // namespace platform::media
