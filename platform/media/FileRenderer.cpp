#include "platform/media/FileRenderer.h"

#include <gst/app/gstappsrc.h>
#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>
#include <gst/video/videooverlay.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/media/GstSupport.h"
#include "platform/media/MediaTrace.h"
#include "platform/media/RenderPipeline.h"
#include "platform/media/SoundRenderer.h"
#include "platform/media/VideoFrames.h"
#include "platform/media/VideoSink.h"
#include "platform/threads/Wait.h"

namespace platform::media {

namespace {

// A preroll (examining a file, its start, a seek) takes as long as the machine needs: a busy
// machine slows it down but does not stop it. Only a pipeline that makes no progress at all -
// no message on its bus and no bytes read - for this long counts as stuck.
constexpr auto kPrerollStall = std::chrono::seconds(10);
// Bytes of a byte stream held in front of the decoding, topped up whenever half of them have
// gone: the reader stays just ahead of the picture, so its read position is where the picture
// is (the time-shift readout) and a pause holds the reader where the picture stands.
constexpr guint64 kStreamQueueBytes = 64 * 1024;
constexpr guint kStreamRefillPercent = 50;
// A byte stream that waits paused longer holds more than this: it resumes as it is.
constexpr size_t kKeptLimit = 8 * 1024 * 1024;
// playbin's flags: video, audio and software volume; no subtitles. Native video: the video
// sink's own chain converts and scales, so that its head sees the decoded picture's size.
constexpr guint kPlayFlags = 0x1 | 0x2 | 0x10 | 0x40;

GstElement* OwnedElement(const char* factory) {
  GstElement* e = gst_element_factory_make(factory, nullptr);
  return e ? GST_ELEMENT(gst_object_ref_sink(e)) : nullptr;
}

// The sink behind a volume of our own: playbin takes that for its volume and mute instead of
// making one of its own, which it never frees (an element lost with every playbin). Takes the
// caller's reference of the sink and gives one of what it returns.
GstElement* BehindOwnVolume(GstElement* sink) {
  GstElement* bin = MakeChainBin({gst_element_factory_make("volume", nullptr), sink});
  if (!bin) return sink;  // plays on, with playbin's own volume
  gst_object_unref(sink);  // the bin holds it
  return bin;
}

int32_t StreamCount(GstElement* playbin, const char* property) {
  gint n = -1;
  g_object_get(playbin, property, &n, nullptr);
  return n;
}

// The decoder of still pictures. playbin picks libav's decoder for a BMP, which needs the whole
// picture in one buffer; with no BMP parser in GStreamer it gets the file in pieces and decodes
// nothing. This one gathers the whole file before it decodes, and knows the other pictures too.
constexpr const char* kPictureDecoder = "gdkpixbufdec";
// A still picture is shown anew this often: enough to follow a window that is resized, little
// work for a large picture that is converted and scaled each time.
constexpr int kStillFramesPerSecond = 5;
// Enough of a file's head for the type finders to tell a picture.
constexpr std::streamsize kTypeFindBytes = 4096;

// True when the file is a picture (by its content) that the picture decoder takes.
bool IsStillPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<guint8> head(kTypeFindBytes);
  in.read(reinterpret_cast<char*>(head.data()), kTypeFindBytes);
  const gsize length = gsize(in.gcount());
  if (length == 0) return false;
  GstCaps* caps = gst_type_find_helper_for_data(nullptr, head.data(), length, nullptr);
  if (!caps) return false;
  bool picture = false;
  if (!gst_caps_is_empty(caps) && !gst_caps_is_any(caps) &&
      g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "image/")) {
    if (GstElementFactory* decoder = gst_element_factory_find(kPictureDecoder)) {
      picture = gst_element_factory_can_sink_any_caps(decoder, caps);
      gst_object_unref(decoder);
    }
  }
  gst_caps_unref(caps);
  return picture;
}

}  // namespace

struct FileRenderer::Impl {
  explicit Impl(FileRenderer& o) : owner(o) {}

  FileRenderer& owner;
  mutable std::mutex lock;  // the settings, the file and the playbin pointer
  std::string path;         // empty: the byte stream of the input pin
  bool still = false;       // the file is a still picture
  VideoOutput output;
  // Read by the bus handler on streaming threads, which must not wait for `lock`: a state
  // change made under it waits for those threads.
  SinkWindow window;  // an embedded sink's
  int32_t deinterlace = kDeinterlaceAuto;
  std::string audioSink = "autoaudiosink";
  bool audioSync = true;
  int32_t volume = 0;
  bool mute = false;
  GstElement* playbin = nullptr;  // while not stopped (a still picture's own pipeline)
  // The state the graph wants; shared with a deferred run (ApplyTarget), which may outlive us.
  std::shared_ptr<std::atomic<GstState>> wanted =
      std::make_shared<std::atomic<GstState>>(GST_STATE_NULL);
  std::atomic<GstState>& target = *wanted;

  std::mutex srcLock;  // the byte stream's source, replaced by each restart
  GstElement* appsrc = nullptr;
  std::atomic<bool> full{false};
  platform::Event room{true, true};
  std::atomic<bool> fed{false};  // bytes went in since the last (re)start
  // The playbin has prerolled since its start: a byte stream's pipeline is not set running
  // before, so that a pause right after the start leaves it cleanly paused (a pipeline paused
  // on its way to running resumes only after as long again, with its sound and picture held).
  std::atomic<bool> prerolled{false};
  // The bytes pushed since the byte stream's last (re)start while it has not played yet. A
  // pipeline that prerolled and then waited paused resumes with its sound and picture held for
  // as long as it waited; so its first run starts it again on these bytes instead, from the
  // same picture. Kept only up to kKeptLimit.
  std::mutex pushLock;  // one push at a time: the reader's, or the replay of `kept`
  std::vector<uint8_t> kept;
  std::atomic<bool> keeping{false};  // written under pushLock

  // Bus messages and buffers read from a file: what a waiting preroll takes as progress.
  std::atomic<uint64_t> progress{0};

  std::atomic<int32_t> videoStreams{-1}, audioStreams{-1};
  std::atomic<int64_t> duration{-1};
  std::atomic<bool> ended{false};

  VideoFrames frames;
  SinkProbe videoProbe, audioProbe;
  // The decoded picture's own size, ahead of any scaling for the window.
  SinkProbe pictureProbe;

  GstElement* MakePlaybin(const std::string& uri, GstElement* videoSink, GstElement* soundSink);
  GstElement* MakeStillPipeline(const std::string& file, GstElement* videoSink);
  // Our bus handler on the pipeline's bus.
  void Watch(GstElement* pipeline);
  // The bytes the source reads, pushed or pulled, count as progress of a preroll.
  void WatchReading(GstElement* source);
  GstElement* MakeVideoSink();
  GstElement* MakeSoundSink();
  GstStateChangeReturn WaitForPreroll(GstElement* pb);
  bool Start();
  void Stop();
  void Restart();
  // The first run of a byte stream that has only prerolled: as Restart, then the kept bytes
  // again. pushLock held.
  void ReplayKept();
  void Keep(const uint8_t* data, size_t size);  // pushLock held
  void ApplyVolume();

  // Runs the prerolled pipeline when the graph still wants it running, and not when the graph
  // has stopped it meanwhile.
  static void ApplyTarget(GstElement* pb, gpointer wanted) {
    if (static_cast<std::shared_ptr<std::atomic<GstState>>*>(wanted)->get()->load() ==
            GST_STATE_PLAYING &&
        GST_STATE(pb) == GST_STATE_PAUSED)
      gst_element_set_state(pb, GST_STATE_PLAYING);
  }
  static void FreeWanted(gpointer wanted) {
    delete static_cast<std::shared_ptr<std::atomic<GstState>>*>(wanted);
  }
  static GstBusSyncReply OnBus(GstBus*, GstMessage* message, gpointer self);
  static void OnSourceSetup(GstElement*, GstElement* source, gpointer self);
  static GstPadProbeReturn OnSourceData(GstPad*, GstPadProbeInfo*, gpointer self) {
    static_cast<Impl*>(self)->progress.fetch_add(1, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
  }
  static void NeedData(GstAppSrc*, guint, gpointer self) {
    auto* d = static_cast<Impl*>(self);
    d->full = false;
    d->room.Set();
  }
  static void EnoughData(GstAppSrc*, gpointer self) {
    auto* d = static_cast<Impl*>(self);
    d->full = true;
    d->room.Reset();
  }
};

// ----- Examining and building -----

GstElement* FileRenderer::Impl::MakePlaybin(const std::string& uri, GstElement* videoSink,
                                            GstElement* soundSink) {
  GstElement* pb = OwnedElement("playbin");
  if (!pb) {
    trace::Error("%s: GStreamer has no playbin", owner.Name().c_str());
    return nullptr;
  }
  g_object_set(pb, "uri", uri.c_str(), "flags", kPlayFlags, nullptr);
  if (videoSink) g_object_set(pb, "video-sink", videoSink, nullptr);
  if (soundSink) g_object_set(pb, "audio-sink", soundSink, nullptr);
  g_signal_connect(pb, "source-setup", G_CALLBACK(&Impl::OnSourceSetup), this);
  Watch(pb);
  return pb;
}

// A still picture: decoded once and shown on and on, so that it stays while the window is
// moved, resized or covered; it has no end and no sound.
GstElement* FileRenderer::Impl::MakeStillPipeline(const std::string& file,
                                                  GstElement* videoSink) {
  GstElement* pipeline = OwnedElement("pipeline");
  GstElement* source = gst_element_factory_make("filesrc", nullptr);
  GstElement* decoder = gst_element_factory_make(kPictureDecoder, nullptr);
  GstElement* freeze = gst_element_factory_make("imagefreeze", nullptr);
  GstElement* rate = gst_element_factory_make("capsfilter", nullptr);
  if (!pipeline || !source || !decoder || !freeze || !rate || !videoSink) {
    trace::Error("%s: GStreamer lacks what shows a still picture", owner.Name().c_str());
    for (GstElement* e : {source, decoder, freeze, rate})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    if (pipeline) gst_object_unref(pipeline);
    return nullptr;
  }
  g_object_set(source, "location", file.c_str(), nullptr);
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "framerate", GST_TYPE_FRACTION,
                                      kStillFramesPerSecond, 1, nullptr);
  g_object_set(rate, "caps", caps, nullptr);
  gst_caps_unref(caps);
  gst_bin_add_many(GST_BIN(pipeline), source, decoder, freeze, rate, videoSink, nullptr);
  if (!gst_element_link_many(source, decoder, freeze, rate, videoSink, nullptr)) {
    trace::Error("%s: the still picture's elements do not link", owner.Name().c_str());
    gst_object_unref(pipeline);
    return nullptr;
  }
  WatchReading(source);
  Watch(pipeline);
  return pipeline;
}

void FileRenderer::Impl::Watch(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  gst::HandOver(this);
  gst_bus_set_sync_handler(bus, &Impl::OnBus, this, nullptr);
  gst_object_unref(bus);
}

void FileRenderer::Impl::WatchReading(GstElement* source) {
  if (GstPad* pad = gst_element_get_static_pad(source, "src")) {
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_PUSH |
                                           GST_PAD_PROBE_TYPE_PULL),
                      &Impl::OnSourceData, this, nullptr);
    gst_object_unref(pad);
  }
}

// Waits until the pipeline's state change has completed or failed; ASYNC when it is stuck.
GstStateChangeReturn FileRenderer::Impl::WaitForPreroll(GstElement* pb) {
  GstStateChangeReturn r = GST_STATE_CHANGE_ASYNC;
  (void)gst::WaitWhileProgressing(
      [&](GstClockTime look) {
        return (r = gst_element_get_state(pb, nullptr, nullptr, look)) != GST_STATE_CHANGE_ASYNC;
      },
      [this] { return progress.load(); }, kPrerollStall);
  return r;
}

Result FileRenderer::Load(const std::string& path) {
  if (State() != GraphState::Stopped) return Result::WrongState;
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    trace::Error("%s: no file \"%s\"", Name().c_str(), path.c_str());
    return Result::NotFound;
  }
  if (!gst::Initialise()) return Result::NotAvailable;
  GError* error = nullptr;
  gchar* uri = gst_filename_to_uri(path.c_str(), &error);
  if (!uri) {
    trace::Error("%s: \"%s\": %s", Name().c_str(), path.c_str(), error ? error->message : "");
    if (error) g_error_free(error);
    return Result::NotFound;
  }
  // Examined with sinks that take everything at once: only the streams and the length count.
  const bool still = IsStillPicture(path);
  GstElement* videoSink = OwnedElement("fakesink");
  GstElement* soundSink = still ? nullptr : OwnedElement("fakesink");
  if (soundSink) soundSink = BehindOwnVolume(soundSink);
  GstElement* pb = still ? m_impl->MakeStillPipeline(path, videoSink)
                         : m_impl->MakePlaybin(uri, videoSink, soundSink);
  g_free(uri);
  if (videoSink) gst_object_unref(videoSink);
  if (soundSink) gst_object_unref(soundSink);
  if (!pb) return Result::NotAvailable;
  gst_element_set_state(pb, GST_STATE_PAUSED);
  const GstStateChangeReturn ready = m_impl->WaitForPreroll(pb);
  Result result = Result::Ok;
  gint64 length = -1;
  int32_t video = still ? 1 : StreamCount(pb, "n-video");
  int32_t audio = still ? 0 : StreamCount(pb, "n-audio");
  if (ready == GST_STATE_CHANGE_FAILURE) {
    result = Result::TypeRejected;  // the bus handler traced why
  } else if (ready == GST_STATE_CHANGE_ASYNC) {
    trace::Error("%s: \"%s\" could not be examined: its reading stalled", Name().c_str(),
                 path.c_str());
    result = Result::TypeRejected;
  } else if (video <= 0 && audio <= 0) {
    trace::Error("%s: \"%s\" holds no picture or sound", Name().c_str(), path.c_str());
    result = Result::TypeRejected;
  } else if (!gst_element_query_duration(pb, GST_FORMAT_TIME, &length)) {
    length = -1;
  }
  gst_element_set_state(pb, GST_STATE_NULL);
  gst_object_unref(pb);
  if (Failed(result)) return result;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->path = path;
  m_impl->still = still;
  m_impl->videoStreams = video;
  m_impl->audioStreams = audio;
  m_impl->duration = length;
  m_impl->ended = false;
  return Result::Ok;
}

GstElement* FileRenderer::Impl::MakeVideoSink() {
  GstElement* sink = MakeReadySink(VideoSinkCandidates(output));
  if (!sink) {
    trace::Error("%s: no video output, the pictures are discarded", owner.Name().c_str());
    sink = OwnedElement("fakesink");
    if (!sink) return nullptr;
  }
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  (void)DeliverFrames(sink, [this](QImage& frame) { frames.Deliver(frame); });
  // The sinks keep prerolling, so that a paused file shows its picture.
  ConfigureSinks(sink, output.synchronised, false);
  std::vector<GstElement*> chain;
  if (GstElement* d = MakeDeinterlacer(deinterlace)) chain.push_back(d);
  chain.push_back(convert);
  // A window sink asks for its window's size: the picture is scaled here, so that the size
  // measured at the chain's head stays the picture's and the window is not fitted to itself.
  if (GstElement* scale = gst_element_factory_make("videoscale", nullptr)) chain.push_back(scale);
  chain.push_back(sink);
  // Our one reference: the bin is not floating, and the playbin takes its own.
  GstElement* bin = MakeChainBin(chain);
  if (bin) {
    videoProbe.Attach(sink);
    pictureProbe.Attach(chain.front());
    window.Attach(bin);
  }
  gst_object_unref(sink);  // the bin holds it
  return bin;
}

GstElement* FileRenderer::Impl::MakeSoundSink() {
  GstElement* sink = MakeReadySink({audioSink});
  if (!sink) {
    trace::Warning("%s: no sound output (\"%s\"), the sound is discarded", owner.Name().c_str(),
                   audioSink.c_str());
    sink = OwnedElement("fakesink");
    if (!sink) return nullptr;
  }
  ConfigureSinks(sink, audioSync, false);
  audioProbe.Attach(sink);
  return BehindOwnVolume(sink);
}

bool FileRenderer::Impl::Start() {
  std::unique_lock<std::mutex> guard(lock);
  if (playbin) return true;
  std::string uri = "appsrc://";
  if (!path.empty()) {
    gchar* fileUri = gst_filename_to_uri(path.c_str(), nullptr);
    if (!fileUri) return false;
    uri = fileUri;
    g_free(fileUri);
  }
  frames.ForgetSize();
  GstElement* videoSink = MakeVideoSink();
  GstElement* soundSink = still ? nullptr : MakeSoundSink();
  GstElement* pb =
      still ? MakeStillPipeline(path, videoSink) : MakePlaybin(uri, videoSink, soundSink);
  if (videoSink) gst_object_unref(videoSink);
  if (soundSink) gst_object_unref(soundSink);
  if (!pb) return false;
  playbin = pb;
  target = GST_STATE_PAUSED;
  prerolled = !path.empty();  // a file prerolls below, before the start returns
  {
    std::lock_guard<std::mutex> push(pushLock);
    kept.clear();
    keeping = path.empty();
  }
  ended = false;
  fed = false;
  ApplyVolume();
  const bool file = !path.empty();
  guard.unlock();
  gst_element_set_state(pb, GST_STATE_PAUSED);
  // A file prerolls now, so that the paused graph shows its first picture and can seek; a byte
  // stream prerolls once the reader pushes.
  if (file && WaitForPreroll(pb) != GST_STATE_CHANGE_SUCCESS) {
    trace::Error("%s: the file cannot be played", owner.Name().c_str());
    Stop();
    return false;
  }
  return true;
}

void FileRenderer::Impl::Stop() {
  GstElement* pb = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock);
    pb = std::exchange(playbin, nullptr);
    target = GST_STATE_NULL;
  }
  room.Set();  // a Receive waiting for room gives up
  ended = false;  // stopped is at the beginning again
  if (pb) {
    gst_element_set_state(pb, GST_STATE_NULL);
    gst_object_unref(pb);
  }
  window.Detach();
  std::lock_guard<std::mutex> guard(srcLock);
  if (appsrc) gst_object_unref(std::exchange(appsrc, nullptr));
  full = false;
}

// A jump in the byte stream: decoding starts over from the new bytes at once, instead of
// waiting for (or dropping up to) their timestamps.
void FileRenderer::Impl::Restart() {
  std::lock_guard<std::mutex> guard(lock);
  if (!playbin) return;
  gst_element_set_state(playbin, GST_STATE_READY);
  gst_element_set_state(playbin, target);
  fed = false;
  kept.clear();
  keeping = target != GST_STATE_PLAYING;
}

void FileRenderer::Impl::Keep(const uint8_t* data, size_t size) {
  if (!keeping) return;
  if (kept.size() + size > kKeptLimit) {
    keeping = false;
    std::vector<uint8_t>().swap(kept);
    return;
  }
  kept.insert(kept.end(), data, data + size);
}

void FileRenderer::Impl::ReplayKept() {
  std::vector<uint8_t> bytes;
  bytes.swap(kept);
  keeping = false;
  if (bytes.empty()) return;
  Restart();  // running now: it keeps nothing more
  GstElement* src = nullptr;
  {
    std::lock_guard<std::mutex> guard(srcLock);
    if (appsrc) src = GST_ELEMENT(gst_object_ref(appsrc));
  }
  if (!src) return;
  // The queue's limit is a soft one: the whole replay goes in at once.
  GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
  if (gst_app_src_push_buffer(GST_APP_SRC(src), buffer) == GST_FLOW_OK) fed = true;
  gst_object_unref(src);
}

void FileRenderer::Impl::ApplyVolume() {
  if (playbin && !still)
    g_object_set(playbin, "volume", SoundRenderer::GainOf(volume), "mute", mute ? TRUE : FALSE,
                 nullptr);
}

// ----- Messages and data from GStreamer's threads -----

GstBusSyncReply FileRenderer::Impl::OnBus(GstBus*, GstMessage* message, gpointer self) {
  gst::CallbackScope call(self);
  auto* d = static_cast<Impl*>(self);
  d->progress.fetch_add(1, std::memory_order_relaxed);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
      if (!d->ended.exchange(true)) d->owner.NotifyEvent(GraphEventCode::EndOfStream);
      break;
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(message, &error, &debug);
      trace::Error("%s: %s (%s)", d->owner.Name().c_str(), error ? error->message : "error",
                   debug ? debug : "");
      if (error) g_error_free(error);
      g_free(debug);
      // A file that fails while it plays cannot go on: it counts as played to its end.
      if (d->owner.State() != GraphState::Stopped) {
        d->ended = true;
        d->owner.NotifyEvent(GraphEventCode::SourceError, Result::IoError);
      }
      break;
    }
    case GST_MESSAGE_ASYNC_DONE:
      // The first preroll of a byte stream: the run the graph asked for meanwhile starts now,
      // from GStreamer's own thread (a streaming thread must not change the state).
      if (GST_IS_PIPELINE(GST_MESSAGE_SRC(message)) && !d->prerolled.exchange(true) &&
          d->target == GST_STATE_PLAYING) {
        d->keeping = false;  // it runs at once: nothing to start again
        gst_element_call_async(GST_ELEMENT(GST_MESSAGE_SRC(message)), &Impl::ApplyTarget,
                               new std::shared_ptr<std::atomic<GstState>>(d->wanted),
                               &Impl::FreeWanted);
      }
      break;
    case GST_MESSAGE_ELEMENT:
      if (gst_is_video_overlay_prepare_window_handle_message(message))
        d->window.Prepare(GST_ELEMENT(GST_MESSAGE_SRC(message)));
      break;
    default:
      break;
  }
  // A sync handler that drops a message frees it; each message holds its source, so a kept one
  // keeps the playbin and its elements alive.
  gst_message_unref(message);
  return GST_BUS_DROP;
}

void FileRenderer::Impl::OnSourceSetup(GstElement*, GstElement* source, gpointer self) {
  auto* d = static_cast<Impl*>(self);
  if (!GST_IS_APP_SRC(source)) {
    d->WatchReading(source);
    return;
  }
  g_object_set(source, "stream-type", GST_APP_STREAM_TYPE_STREAM, "format", GST_FORMAT_BYTES,
               "block", FALSE, "max-bytes", kStreamQueueBytes, "min-percent", kStreamRefillPercent,
               nullptr);
  GstAppSrcCallbacks callbacks{};
  callbacks.need_data = &Impl::NeedData;
  callbacks.enough_data = &Impl::EnoughData;
  gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, d, nullptr);
  std::lock_guard<std::mutex> guard(d->srcLock);
  if (d->appsrc) gst_object_unref(d->appsrc);
  d->appsrc = GST_ELEMENT(gst_object_ref(source));
  d->full = false;
  d->room.Set();
}

// ----- The component -----

FileRenderer::FileRenderer()
    : Component(clsid::RenderFile, names::RenderFile), m_impl(std::make_unique<Impl>(*this)) {
  AddPin(std::make_unique<Pin>(*this, "Input", PinDirection::Input,
                               std::vector{MediaType::Of(MediaKind::TransportPackets),
                                           MediaType::Of(MediaKind::ProgramStream)}));
  m_impl->pictureProbe.onCaps = [this](GstCaps* caps) { m_impl->frames.TakeCaps(caps); };
}

FileRenderer::~FileRenderer() {
  m_impl->Stop();
  gst::TakeOver(m_impl.get());  // its playbins are gone, and their messages with them
}

Result FileRenderer::ChangeState(GraphState from, GraphState to) {
  if (from == GraphState::Stopped) return m_impl->Start() ? Result::Ok : Result::Fail;
  if (to == GraphState::Stopped) {
    m_impl->Stop();
    return Result::Ok;
  }
  if (to == GraphState::Running) {
    std::lock_guard<std::mutex> push(m_impl->pushLock);
    if (m_impl->keeping && m_impl->prerolled) {
      m_impl->target = GST_STATE_PLAYING;
      m_impl->ReplayKept();
      return Result::Ok;
    }
    // Not prerolled yet: it runs as soon as it has (the bus handler), and keeps nothing then.
    if (m_impl->prerolled) m_impl->keeping = false;
  }
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->target = to == GraphState::Running ? GST_STATE_PLAYING : GST_STATE_PAUSED;
  if (m_impl->playbin && m_impl->prerolled) gst_element_set_state(m_impl->playbin, m_impl->target);
  return Result::Ok;
}

void FileRenderer::Receive(Pin&, const Sample& sample) {
  Impl& d = *m_impl;
  if (!sample.data || !sample.size || State() == GraphState::Stopped) return;
  if (sample.discontinuity && d.fed) {
    std::lock_guard<std::mutex> push(d.pushLock);
    d.Restart();
  }
  while (d.full) {
    if (State() == GraphState::Stopped) return;
    if (d.room.Wait(50) == platform::WaitResult::Interrupted) return;
  }
  std::lock_guard<std::mutex> push(d.pushLock);
  GstElement* src = nullptr;
  {
    std::lock_guard<std::mutex> guard(d.srcLock);
    if (d.appsrc) src = GST_ELEMENT(gst_object_ref(d.appsrc));
  }
  if (!src) return;
  GstBuffer* buffer = gst_buffer_new_memdup(sample.data, sample.size);
  if (gst_app_src_push_buffer(GST_APP_SRC(src), buffer) == GST_FLOW_OK) {
    d.fed = true;
    d.Keep(sample.data, sample.size);
  }
  gst_object_unref(src);
}

void FileRenderer::EndOfStream(Pin&) {
  std::lock_guard<std::mutex> guard(m_impl->srcLock);
  if (m_impl->appsrc) (void)gst_app_src_end_of_stream(GST_APP_SRC(m_impl->appsrc));
}

// ----- Position -----

std::string FileRenderer::GetFileName() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->path;
}

Result FileRenderer::GetDuration(int64_t* ns) const {
  if (!ns) return Result::NullPointer;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  gint64 length = -1;
  if (m_impl->playbin && !m_impl->path.empty() &&
      gst_element_query_duration(m_impl->playbin, GST_FORMAT_TIME, &length) && length >= 0)
    m_impl->duration = length;
  if (m_impl->path.empty() || m_impl->duration < 0) return Result::NotAvailable;
  *ns = m_impl->duration;
  return Result::Ok;
}

Result FileRenderer::GetPosition(int64_t* ns) const {
  if (!ns) return Result::NullPointer;
  if (m_impl->ended) return GetDuration(ns);
  std::lock_guard<std::mutex> guard(m_impl->lock);
  if (m_impl->path.empty()) return Result::NotAvailable;
  gint64 at = 0;
  if (m_impl->playbin && !gst_element_query_position(m_impl->playbin, GST_FORMAT_TIME, &at))
    at = 0;
  *ns = std::max<gint64>(at, 0);
  return Result::Ok;
}

Result FileRenderer::SetPosition(int64_t ns) {
  GstElement* pb = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    if (m_impl->path.empty()) return Result::NotAvailable;
    if (!m_impl->playbin) return Result::WrongState;
    pb = GST_ELEMENT(gst_object_ref(m_impl->playbin));
  }
  int64_t length = -1;
  if (Succeeded(GetDuration(&length))) ns = std::min(ns, length);
  ns = std::max<int64_t>(ns, 0);
  const bool done = gst_element_seek_simple(
      pb, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), ns);
  if (done) {
    m_impl->ended = false;
    (void)m_impl->WaitForPreroll(pb);
  }
  gst_object_unref(pb);
  return done ? Result::Ok : Result::Fail;
}

int32_t FileRenderer::GetVideoStreamCount() const { return m_impl->videoStreams; }
int32_t FileRenderer::GetAudioStreamCount() const { return m_impl->audioStreams; }
bool FileRenderer::HasEnded() const { return m_impl->ended; }

// ----- Picture -----

Result FileRenderer::SetVideoOutput(const VideoOutput& output) {
  if (State() != GraphState::Stopped) return Result::WrongState;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->output = output;
  return Result::Ok;
}

VideoOutput FileRenderer::GetVideoOutput() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->output;
}

void FileRenderer::SetWindow(uintptr_t windowId) { m_impl->window.Show(windowId); }

void FileRenderer::SetFrameCallback(FrameCallback callback) {
  m_impl->frames.SetCallback(std::move(callback));
}

bool FileRenderer::GetLastFrame(QImage* frame) const { return m_impl->frames.LastFrame(frame); }

Result FileRenderer::GetPictureSize(PictureSize* size) const {
  return m_impl->frames.Size(size);
}

// Applies from the next start: the deinterlacer is part of the sink built then.
int32_t FileRenderer::SetDeinterlaceMode(int32_t mode) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->deinterlace = EffectiveDeinterlaceMode(mode);
  return m_impl->deinterlace;
}

int32_t FileRenderer::GetDeinterlaceMode() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->deinterlace;
}

uint64_t FileRenderer::GetFramesRendered() const { return m_impl->videoProbe.Buffers(); }

// ----- Sound -----

Result FileRenderer::SetVolume(int32_t hundredthsDb) {
  if (hundredthsDb < kSilence || hundredthsDb > 0) return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->volume = hundredthsDb;
  m_impl->ApplyVolume();
  return Result::Ok;
}

int32_t FileRenderer::GetVolume() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->volume;
}

void FileRenderer::SetMute(bool mute) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->mute = mute;
  m_impl->ApplyVolume();
}

bool FileRenderer::IsMuted() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->mute;
}

Result FileRenderer::SetAudioSink(const std::string& element, bool synchronised) {
  if (State() != GraphState::Stopped) return Result::WrongState;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->audioSink = element.empty() ? "autoaudiosink" : element;
  m_impl->audioSync = synchronised;
  return Result::Ok;
}

uint64_t FileRenderer::GetBuffersRendered() const { return m_impl->audioProbe.Buffers(); }

}  // namespace platform::media
