// The program stream multiplexer and the splitters: recordings of demo services in every mode
// open in ffprobe as what they should be; the packs and PES packets are well formed; a program
// stream and an MPEG audio file are split back into their elementary streams with their
// timestamps; damaged input is skipped and counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Path.h"
#include "platform/media/AudioFrames.h"
#include "platform/media/ClassIds.h"
#include "platform/media/FileReader.h"
#include "platform/media/FileWriter.h"
#include "platform/media/Graph.h"
#include "platform/media/IDemux.h"
#include "platform/media/ProgramStreamMux.h"
#include "platform/media/ProgramStreamSplitter.h"
#include "platform/media/ProgramStreamWriter.h"
#include "platform/media/TsDemux.h"
#include "platform/media/TsReplaySource.h"
#include "tests/platform/media/Feeder.h"
#include "tests/platform/media/TestSink.h"
#include "tests/platform/media/TsBuilder.h"
#include "tests/platform/media/support/GraphEvents.h"
#include "tests/platform/media/support/ReceiverGraph.h"

using namespace platform::media;
using media_test::AddTo;
using media_test::Bytes;
using media_test::ReadFile;

namespace {

// One recording to make and what ffprobe should say about it. Record reads the mode, the PIDs, the
// video kind and the file name; the name and the last two fields serve only the test that probes
// the file.
struct Recording {
  const char* name;
  int32_t mode;
  // PID of the video; 0 leaves the "Video" pin connected but without a PID, as for radio.
  uint16_t video;
  MediaKind videoKind;
  uint16_t audio;
  const char* file;
  const char* format;  // ffprobe's format name
  const char* codecs;  // ffprobe's codec names, one per line
};

// Records the whole demo multiplex's service through "Demux" pins "Video" and "Audio" (the
// audio pin typed MPEG audio whatever it carries, as the engine makes it) into the
// multiplexer and a file writer.
std::string Record(const Recording& r) {
  Graph graph;
  media_test::GraphEvents events;
  // Attached before the run, so the end of the stream can't pass unnoticed.
  events.Attach(graph);
  auto* source = AddTo(graph, std::make_unique<TsReplaySource>());
  auto* demux = AddTo(graph, std::make_unique<TsDemux>());
  Component* c = nullptr;
  EXPECT_EQ(graph.AddNew(clsid::MuxerZorb, names::MuxerZorb, &c), Result::Ok);
  auto* mux = dynamic_cast<ProgramStreamMux*>(c);
  auto* writer = AddTo(graph, std::make_unique<FileWriter>());
  EXPECT_EQ(source->Load(media_test::DemoStream("dvbs-11836h")), Result::Ok);
  // Without pacing, the stream need not take its own playing time to go through.
  source->SetPaced(false);
  Pin* video = nullptr;
  Pin* audio = nullptr;
  EXPECT_EQ(demux->CreateOutputPin("Video", MediaType::Of(r.videoKind), &video), Result::Ok);
  EXPECT_EQ(demux->CreateOutputPin("Audio", MediaType::Of(MediaKind::MpegAudio), &audio),
            Result::Ok);
  EXPECT_EQ(graph.ConnectDirect(*source->Output(), *demux->Input()), Result::Ok);
  // Connect, unlike ConnectDirect, may put a registered converter between the pins when their
  // types don't fit directly.
  EXPECT_EQ(graph.Connect(*video, *mux->VideoInput()), Result::Ok);
  EXPECT_EQ(graph.Connect(*audio, *mux->AudioInput()), Result::Ok);
  EXPECT_EQ(graph.ConnectDirect(*mux->Output(), *writer->Input()), Result::Ok);
  if (r.video) {
    EXPECT_EQ(video->Query<IPidMap>()->MapPid(r.video, PidMappingType::ElementaryStream),
              Result::Ok);
  }
  EXPECT_EQ(audio->Query<IPidMap>()->MapPid(r.audio, PidMappingType::ElementaryStream), Result::Ok);
  EXPECT_EQ(mux->SetMultiplexMode(r.mode), Result::Ok);
  std::string path = platform::JoinPath(media_test::TempDir(), r.file);
  EXPECT_EQ(writer->SetFileName(path), Result::Ok);
  EXPECT_EQ(graph.Run(), Result::Ok);
  // The whole input has to pass before the stop, or the recording would be cut short.
  EXPECT_TRUE(events.WaitFor(GraphEventCode::EndOfStream));
  EXPECT_EQ(graph.Stop(), Result::Ok);
  EXPECT_EQ(writer->SetFileName(""), Result::Ok);
  return path;
}

// ffprobe's codec names (one line each), then the format's name and duration.
std::string Probe(const std::string& path) {
  // The options print bare values without keys or section headings. Streams come before the
  // format, so a television recording gives one line per codec, then the format name, then the
  // duration.
  return media_test::ShellOutput(
      "ffprobe -v error -show_entries stream=codec_name:format=format_name,duration "
      "-of default=nw=1:nk=1 '" + path + "'");
}

void WriteFile(const std::string& path, const Bytes& data) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a reader opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              std::streamsize(data.size()));
}

}  // namespace

TEST(Multiplexer, RecordingsOpenInAnIndependentReader) {
  // The radio row expects the format "mp3" with the codec "mp2" because ffprobe has one format for
  // bare MPEG audio, whatever its layer.
  const Recording cases[] = {
      {"video and MPEG audio", kMultiplexVideoMpegAudio, 0x101, MediaKind::Mpeg2Video, 0x102,
       "tv.mpg", "mpeg\n", "mpeg2video\nmp2\n"},
      {"video and AC-3", kMultiplexVideoAc3, 0x121, MediaKind::H264Video, 0x123, "hd.mpg",
       "mpeg\n", "h264\nac3\n"},
      {"audio only", kMultiplexAudioOnly, 0, MediaKind::Mpeg2Video, 0x141, "radio.mp2", "mp3\n",
       "mp2\n"},
  };
  for (const Recording& r : cases) {
    SCOPED_TRACE(r.name);
    std::string probed = Probe(Record(r));
    // The codecs and the format name form a fixed prefix, and what follows it is the duration,
    // which atof reads below.
    std::string expected = std::string(r.codecs) + r.format;
    ASSERT_EQ(probed.substr(0, expected.size()), expected) << probed;
    double seconds = std::atof(probed.substr(expected.size()).c_str());
    // The demo stream lasts about 12 seconds; the margin of a second either way allows for what is
    // cut at the start and the end.
    EXPECT_GT(seconds, 11.0);
    EXPECT_LT(seconds, 13.0);
  }
}

TEST(Multiplexer, ModeZeroWritesNothingAndModesAreChecked) {
  ProgramStreamMux mux(clsid::MuxerIvi, names::MuxerIvi);
  // A new multiplexer is off, and modes on both sides of the valid range are refused.
  EXPECT_EQ(mux.GetMultiplexMode(), kMultiplexOff);
  EXPECT_EQ(mux.SetMultiplexMode(4), Result::InvalidArg);
  EXPECT_EQ(mux.SetMultiplexMode(-1), Result::InvalidArg);
  Graph graph;
  auto* m = AddTo(graph, std::make_unique<ProgramStreamMux>(clsid::MuxerIvi, names::MuxerIvi));
  auto* sink = AddTo(graph, std::make_unique<media_test::TestSink>());
  ASSERT_EQ(graph.ConnectDirect(*m->Output(), *sink->Input()), Result::Ok);
  ASSERT_EQ(graph.Run(), Result::Ok);
  // Starts with the sequence header code 00 00 01 B3, the point from which an MPEG-2 video stream
  // can be decoded.
  const Bytes video = {0, 0, 1, 0xB3, 1, 2, 3, 4};
  Sample s{video.data(), video.size(), 90000, kNoTime, false, true, kNoPid};
  // In mode zero the sample is taken in but nothing goes downstream.
  m->VideoInput()->Receive(s);
  EXPECT_EQ(sink->Count(), 0u);
  // The mode is changed while the graph runs and applies to the samples that follow.
  ASSERT_EQ(m->SetMultiplexMode(kMultiplexVideoMpegAudio), Result::Ok);
  const Bytes slice = {0, 0, 1, 0x01, 9, 9};  // no sequence start yet: not written
  Sample noStart{slice.data(), slice.size(), 90000, kNoTime, false, true, kNoPid};
  m->VideoInput()->Receive(noStart);
  EXPECT_EQ(sink->Count(), 0u);
  // The same sample that was dropped in mode zero now opens the stream, and it comes out as a
  // single sample.
  m->VideoInput()->Receive(s);
  ASSERT_EQ(sink->Count(), 1u);
  Bytes out = sink->AllBytes();
  ASSERT_GE(out.size(), 4u);
  // 00 00 01 BA is the pack start code, with which a program stream has to begin.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0, 0, 1, 0xBA}));
}

namespace {

// One PES packet as the tests compare it: the stream id (0xE0 video, 0xC0 MPEG audio) and the
// time, or kNoTime if the packet has none.
struct Written {
  uint8_t stream;
  int64_t pts;
  bool operator==(const Written&) const = default;
};

// The PES packets of a program stream with their presentation times, in file order.
std::vector<Written> PesPackets(const Bytes& ps) {
  std::vector<Written> found;
  size_t at = 0;
  // A pack header has 14 bytes, and the low three bits of its last byte count the stuffing bytes
  // that follow. The loop ends at the first thing that isn't a pack.
  while (at + 14 <= ps.size() && ps[at + 3] == 0xBA) {
    at += 14 + (ps[at + 13] & 7);
    // A system header may follow the pack header; its 16-bit length leaves out the 6 bytes of
    // start code and length field.
    if (ps[at + 3] == 0xBB) at += 6 + (size_t(ps[at + 4]) << 8 | ps[at + 5]);
    const uint8_t* p = &ps[at];
    int64_t pts = kNoTime;
    // The top flag bit says that a PTS is present. Its 33 bits are spread over five bytes as 3, 15
    // and 15, each group followed by a marker bit, which the shifts drop.
    if (p[7] & 0x80)
      pts = int64_t(p[9] >> 1 & 7) << 30 | int64_t(p[10]) << 22 | int64_t(p[11] >> 1) << 15 |
            int64_t(p[12]) << 7 | p[13] >> 1;
    found.push_back({p[3], pts});
    at += 6 + (size_t(p[4]) << 8 | p[5]);
  }
  // The packs must fill the data to the last byte, so a torn packet or stray bytes at the end fail
  // here.
  EXPECT_EQ(at, ps.size());
  return found;
}

// The sample only points into data, so the caller's buffer has to live through the call.
void Deliver(media_test::Feeder& feeder, const Bytes& data, int64_t pts) {
  Sample s{data.data(), data.size(), pts, kNoTime, false, true, kNoPid};
  feeder.Output()->Deliver(s);
}

}  // namespace

// A video encoder that lags behind the sound on a busy machine: the sound of ten seconds comes
// before their pictures, yet the file holds both in the order of their times (a player that
// looks at the file's start finds the picture). Pictures that stop coming hold the sound back
// no longer than kMaxHold; a stop writes what is held.
TEST(Multiplexer, StreamsAreWrittenInTheOrderOfTheirTimesWhateverOrderTheyCome) {
  Graph graph;
  auto* video = AddTo(graph, std::make_unique<media_test::Feeder>(
                                 MediaType::Of(MediaKind::Mpeg2Video)));
  auto* audio = AddTo(graph, std::make_unique<media_test::Feeder>(
                                 MediaType::Of(MediaKind::MpegAudio)));
  auto* m = AddTo(graph, std::make_unique<ProgramStreamMux>(clsid::MuxerZorb, names::MuxerZorb));
  auto* sink = AddTo(graph, std::make_unique<media_test::TestSink>());
  ASSERT_EQ(graph.ConnectDirect(*video->Output(), *m->VideoInput()), Result::Ok);
  ASSERT_EQ(graph.ConnectDirect(*audio->Output(), *m->AudioInput()), Result::Ok);
  ASSERT_EQ(graph.ConnectDirect(*m->Output(), *sink->Input()), Result::Ok);
  ASSERT_EQ(m->SetMultiplexMode(kMultiplexVideoMpegAudio), Result::Ok);
  ASSERT_EQ(graph.Run(), Result::Ok);

  const int64_t half = 45000;  // half a second at 90 kHz
  // Only the first video sample needs the sequence header; the later ones begin with a picture
  // start code.
  const Bytes sound(100, 0x55), sequence = {0, 0, 1, 0xB3, 1, 2, 3, 4}, picture = {0, 0, 1, 0, 7};
  Deliver(*video, sequence, 0);
  // The first picture is written at once although no sound has come yet.
  EXPECT_EQ(sink->Count(), 1u);  // pictures never wait for sound
  // Ten seconds of sound, from 0 to 9.5 s, arrive before the second picture.
  for (int i = 0; i < 20; ++i) Deliver(*audio, sound, i * half);
  EXPECT_EQ(sink->Count(), 1u);  // held for the pictures
  for (int i = 1; i < 20; ++i) Deliver(*video, picture, i * half);
  // A sound is written once a later picture arrives, so it follows the picture of the same time:
  // video 0, audio 0, video 45000, audio 45000 and so on. The last sound, at 19 * half, has no
  // later picture yet and is still held, which makes 39 packets.
  std::vector<Written> expected;
  for (int i = 0; i < 20; ++i) {
    expected.push_back({0xE0, i * half});
    if (i < 19) expected.push_back({0xC0, i * half});
  }
  EXPECT_EQ(PesPackets(sink->AllBytes()), expected);

  // The pictures stop coming: the sound waits for them kMaxHold at most.
  int64_t at = 20 * half;
  while (at - 19 * half <= ProgramStreamMux::kMaxHold + half) Deliver(*audio, sound, at += half);
  // The loop above advances the time before it delivers, so its first sound is at 21 * half. It
  // ends with a sound more than kMaxHold + half after the last picture, enough to release the
  // oldest one held.
  std::vector<Written> written = PesPackets(sink->AllBytes());
  ASSERT_GT(written.size(), expected.size());
  // The sound left over from before comes out first, so the order holds even when the waiting time
  // runs out.
  EXPECT_EQ(written[expected.size()], (Written{0xC0, 19 * half}));
  // The newest sound is still held; only what has waited too long was let go.
  EXPECT_LT(written.back().pts, at);
  // The stop writes the rest.
  ASSERT_EQ(graph.Stop(), Result::Ok);
  written = PesPackets(sink->AllBytes());
  // The last packet is the last sound delivered, so the stop has emptied the queue.
  EXPECT_EQ(written.back(), (Written{0xC0, at}));
}

TEST(ProgramStreamWriter, PacksCarryOnePesPacketAndTheTimestamps) {
  ProgramStreamWriter writer;
  Bytes au(5000);
  for (size_t i = 0; i < au.size(); ++i) au[i] = uint8_t(i * 7);
  Bytes out;
  // The access unit is too big for one pack. Its DTS lies 3600 ticks before its PTS, which is 40
  // ms or one picture at 25 a second.
  writer.Write(ProgramStreamWriter::Stream::Video, au.data(), au.size(), 1000000, 996400, out);
  // Walk the packs: pack header, (system header), one PES packet each.
  size_t at = 0, packs = 0, payload = 0;
  // Below any clock value, so the first pack passes the comparison.
  int64_t lastScr = -1;
  while (at < out.size()) {
    ASSERT_EQ(Bytes(out.begin() + long(at), out.begin() + long(at) + 4), (Bytes{0, 0, 1, 0xBA}));
    const uint8_t* p = &out[at];
    // The 33-bit clock base is cut up by marker bits: three bits and two bits in the first byte,
    // the rest in the four after it. The 27 MHz extension isn't read.
    int64_t scr = int64_t(p[4] >> 3 & 7) << 30 | int64_t(p[4] & 3) << 28 | int64_t(p[5]) << 20 |
                  int64_t(p[6] >> 3) << 15 | int64_t(p[6] & 3) << 13 | int64_t(p[7]) << 5 |
                  p[8] >> 3;
    EXPECT_GE(scr, lastScr);
    lastScr = scr;
    size_t pack = at;
    // Only the fixed header is stepped over, so a pack with stuffing bytes would fail the stream
    // id check below.
    at += 14;
    if (out[at + 3] == 0xBB) at += 6 + (size_t(out[at + 4]) << 8 | out[at + 5]);
    ASSERT_EQ(out[at + 3], 0xE0);
    size_t length = size_t(out[at + 4]) << 8 | out[at + 5];
    // A PES header has 9 fixed bytes and then as many as its last fixed byte says.
    size_t header = 9 + out[at + 8];
    if (packs == 0) {
      EXPECT_EQ(out[at + 7], 0xC0);  // PTS and DTS
      int64_t pts = int64_t(out[at + 9] >> 1 & 7) << 30 | int64_t(out[at + 10]) << 22 |
                    int64_t(out[at + 11] >> 1) << 15 | int64_t(out[at + 12]) << 7 |
                    out[at + 13] >> 1;
      EXPECT_EQ(pts, 1000000);
    } else {
      // The timestamps belong to the start of the access unit, so the packets that continue it
      // have none.
      EXPECT_EQ(out[at + 7], 0x00);
    }
    // The length field counts from after itself, so 6 + length is the whole packet, and taking off
    // the header leaves the video bytes.
    payload += 6 + length - header;
    at += 6 + length;
    EXPECT_LE(at - pack, ProgramStreamWriter::kPackSize);
    ++packs;
  }
  EXPECT_EQ(packs, 3u);
  // The sum matches only if no byte of the access unit was dropped or written twice.
  EXPECT_EQ(payload, au.size());
}

TEST(AudioFrames, HeadersOfMpegAudioAndAc3) {
  AudioFrameInfo info;
  const uint8_t layer2[] = {0xFF, 0xFD, 0x84, 0x00};  // MPEG-1 layer II, 128 kbit/s, 48 kHz
  ASSERT_TRUE(ParseMpegAudioFrame(layer2, sizeof layer2, &info));
  // 144 * 128000 / 48000 = 384 bytes. The size is worked out from the header, so the four bytes
  // given are enough.
  EXPECT_EQ(info.size, 384u);
  EXPECT_EQ(info.layer, 2);
  // 1152 samples at 48 kHz last 24 ms, which is 2160 ticks of 90 kHz.
  EXPECT_EQ(FrameTicks(info), 2160);
  const uint8_t bad[] = {0xFF, 0xFD, 0xF4, 0x00};  // bit rate index 15
  EXPECT_FALSE(ParseMpegAudioFrame(bad, sizeof bad, &info));
  // One byte short of the four-byte header.
  EXPECT_FALSE(ParseMpegAudioFrame(layer2, 3, &info));
  const uint8_t ac3[] = {0x0B, 0x77, 0, 0, 0x14, 0x40, 0x40};  // 48 kHz, 192 kbit/s, bsid 8
  ASSERT_TRUE(ParseAc3Frame(ac3, sizeof ac3, &info));
  // A frame holds 1536 samples, 32 ms at 48 kHz: 192000 bit/s * 0.032 s / 8 = 768 bytes, and 0.032
  // * 90000 = 2880 ticks.
  EXPECT_EQ(info.size, 768u);
  EXPECT_EQ(FrameTicks(info), 2880);
  // The bsid is in the top five bits of the sixth byte: 0x40 >> 3 is 8, while 0x80 >> 3 is 16, the
  // mark of E-AC-3, which this parser refuses.
  const uint8_t eac3[] = {0x0B, 0x77, 0, 0, 0x14, 0x80, 0x40};  // bsid 16
  EXPECT_FALSE(ParseAc3Frame(eac3, sizeof eac3, &info));
}

namespace {

// Reads a file through "Zorb FileReader" into a splitter and collects its outputs.
struct Split {
  // Declared first because the reader's initialiser below adds to it, and members are initialised
  // in the order of their declaration.
  Graph graph;
  media_test::GraphEvents events;
  FileReader* reader = AddTo(graph, std::make_unique<FileReader>());
  ProgramStreamSplitter* splitter = nullptr;
  // Stays null when the splitter has no pin of that name, as with a radio recording.
  media_test::TestSink* video = nullptr;
  media_test::TestSink* audio = nullptr;

  explicit Split(const std::string& path, const Guid& id = clsid::SplitterInterVideo) {
    events.Attach(graph);
    Component* c = nullptr;
    // The splitter must be in the graph before Render, which then connects the reader to it.
    EXPECT_EQ(graph.AddNew(id, "", &c), Result::Ok);
    splitter = dynamic_cast<ProgramStreamSplitter*>(c);
    EXPECT_EQ(reader->Load(path), Result::Ok);
    EXPECT_EQ(graph.Render(*reader->Output()), Result::Ok);  // meets the splitter
    // Which pins there are, and of what type, depends on the file, so they are looked up only
    // after the reader has been loaded and connected.
    if (Pin* v = splitter->FindPin("Video")) {
      video = AddTo(graph, std::make_unique<media_test::TestSink>());
      EXPECT_EQ(graph.ConnectDirect(*v, *video->Input()), Result::Ok);
    }
    if (Pin* a = splitter->FindPin("Audio")) {
      audio = AddTo(graph, std::make_unique<media_test::TestSink>());
      EXPECT_EQ(graph.ConnectDirect(*a, *audio->Input()), Result::Ok);
    }
  }
  // Returns after the end of the stream and the stop, so the sinks hold the complete output when
  // the tests compare it.
  void Play() {
    EXPECT_EQ(graph.Run(), Result::Ok);
    EXPECT_TRUE(events.WaitFor(GraphEventCode::EndOfStream));
    EXPECT_EQ(graph.Stop(), Result::Ok);
  }
};

}  // namespace

TEST(ProgramStreamSplitter, SplitsAProgramStreamBackIntoItsStreams) {
  ProgramStreamWriter writer;
  Bytes ps, videoEs, audioEs;
  std::vector<int64_t> videoPts, audioPts;
  for (int i = 0; i < 20; ++i) {
    // Pictures differ in size (3000 to 4900 bytes) and fill, so a mix-up between them shows in the
    // comparison.
    Bytes picture(3000 + size_t(i) * 100, uint8_t(i));
    picture[0] = 0, picture[1] = 0, picture[2] = 1, picture[3] = 0xB3;
    Bytes sound(384, uint8_t(0x40 + i));
    // Pictures come 3600 ticks (40 ms) apart and sounds 2160 ticks (24 ms), so the two lists of
    // times drift apart and can't be confused.
    writer.Write(ProgramStreamWriter::Stream::Video, picture.data(), picture.size(),
                 90000 + i * 3600, kNoTime, ps);
    writer.Write(ProgramStreamWriter::Stream::MpegAudio, sound.data(), sound.size(),
                 90000 + i * 2160, kNoTime, ps);
    videoEs.insert(videoEs.end(), picture.begin(), picture.end());
    audioEs.insert(audioEs.end(), sound.begin(), sound.end());
    videoPts.push_back(90000 + i * 3600);
    audioPts.push_back(90000 + i * 2160);
  }
  ProgramStreamWriter::End(ps);
  // Damage between two packs: skipped and counted, the streams go on.
  const Bytes garbage = {0x12, 0x34, 0x00, 0x00, 0x01, 0x47, 0x99};
  const Bytes packStart = {0, 0, 1, 0xBA};
  // The search starts one byte past the last find, so each pass moves on by one pack. The first
  // pack is at offset 0, and ten passes stop at the start of the eleventh.
  auto cut = ps.begin();
  for (int pack = 0; pack < 10; ++pack)
    cut = std::search(cut + 1, ps.end(), packStart.begin(), packStart.end());
  Bytes damaged;
  damaged.reserve(ps.size() + garbage.size());
  // The garbage goes exactly between two packs, so no packet loses a byte and both streams can be
  // expected back whole.
  damaged.insert(damaged.end(), ps.begin(), cut);
  damaged.insert(damaged.end(), garbage.begin(), garbage.end());
  damaged.insert(damaged.end(), cut, ps.end());
  std::string path = platform::JoinPath(media_test::TempDir(), "split.mpg");
  WriteFile(path, damaged);

  Split s(path);
  ASSERT_TRUE(s.video && s.audio);
  EXPECT_EQ(s.splitter->FindPin("Video")->MediaTypes().front().kind, MediaKind::Mpeg2Video);
  EXPECT_EQ(s.splitter->FindPin("Audio")->MediaTypes().front().kind, MediaKind::MpegAudio);
  s.Play();
  EXPECT_EQ(s.video->AllBytes(), videoEs);
  EXPECT_EQ(s.audio->AllBytes(), audioEs);
  std::vector<int64_t> pts;
  // A picture spans several packets and only its first carries a time, so samples without one are
  // left out. A sound fits into one packet, so below every audio sample must have its time.
  for (const auto& r : s.video->Samples())
    if (r.pts != kNoTime) pts.push_back(r.pts);
  EXPECT_EQ(pts, videoPts);
  pts.clear();
  for (const auto& r : s.audio->Samples()) pts.push_back(r.pts);
  EXPECT_EQ(pts, audioPts);
  EXPECT_GT(s.splitter->GetSkippedBytes(), 0u);
}

TEST(ProgramStreamSplitter, AnAc3RecordingGivesAnAc3AudioPin) {
  // The last two fields are empty because Record doesn't read them; this file is checked by
  // splitting it, not with ffprobe.
  std::string path = Record({"hd", kMultiplexVideoAc3, 0x121, MediaKind::H264Video, 0x123,
                             "hd-split.mpg", "", ""});
  Split s(path);
  ASSERT_TRUE(s.video && s.audio);
  EXPECT_EQ(s.splitter->FindPin("Video")->MediaTypes().front().kind, MediaKind::H264Video);
  EXPECT_EQ(s.splitter->FindPin("Audio")->MediaTypes().front().kind, MediaKind::Ac3Audio);
  s.Play();
  Bytes ac3 = s.audio->AllBytes();
  // Twelve seconds would be 375 frames; the limit of 300 leaves room for losses at the start and
  // the end.
  ASSERT_GE(ac3.size(), 768u * 300);  // 12 s of 32 ms frames
  AudioFrameInfo info;
  size_t frames = 0;
  // Steps from frame to frame by the parsed size and stops at the first bytes that aren't a frame
  // header.
  for (size_t at = 0; at < ac3.size() && ParseAc3Frame(&ac3[at], ac3.size() - at, &info);
       at += info.size)
    ++frames;
  // Holds only if the walk reached the very end with frames of 768 bytes; a leftover header byte
  // between them would have stopped it early.
  EXPECT_EQ(frames * 768, ac3.size());  // whole frames, the substream header taken off
}

TEST(ProgramStreamSplitter, MpegAudioFileComesOutFrameByFrameWithTimestamps) {
  std::string path = Record({"radio", kMultiplexAudioOnly, 0, MediaKind::Mpeg2Video, 0x141,
                             "radio-split.mp2", "", ""});
  Bytes file = ReadFile(path);
  Split s(path, clsid::Mpeg1Splitter);
  EXPECT_EQ(s.video, nullptr);
  ASSERT_NE(s.audio, nullptr);
  s.Play();
  // The radio file is bare MPEG audio without packs, so the output has to equal it byte for byte.
  EXPECT_EQ(s.audio->AllBytes(), file);
  int64_t expected = 0;
  for (const auto& r : s.audio->Samples()) {
    // A sample may hold several frames. Its time must be the total length of all frames before it,
    // counted from zero: after two frames of 2160 ticks the next sample is due at 4320.
    EXPECT_EQ(r.pts, expected);
    AudioFrameInfo info;
    for (size_t at = 0; at < r.data.size() &&
                        ParseMpegAudioFrame(&r.data[at], r.data.size() - at, &info);
         at += info.size)
      expected += FrameTicks(info);
  }
  // Twelve seconds are 1080000 ticks, for example 500 frames of 2160, so no frame is missing at
  // the end.
  EXPECT_EQ(expected, 12 * 90000);
}
