/*
 * Wraps GStreamer's start-up and answers whether the elements for decoding and rendering are
 * installed. Element look-ups pass through Initialise, so callers need no set-up call of their
 * own. CanDecode and CanRender build on HasElement, and Probe joins them into one answer that is
 * kept for the process and handed to the registry. WaitWhileProgressing stands apart and uses only
 * its callbacks and the steady clock.
 */
#include "platform/media/GstSupport.h"

#include <gst/gst.h>
#include <malloc.h>

#include <cstdlib>
#include <mutex>

#include "platform/media/MediaTrace.h"
#include "platform/registry/SystemFacts.h"

namespace platform::media::gst {

void LimitAllocatorArenas() {
  // Two arenas serve the threads as fast as one each.
  if (!std::getenv("MALLOC_ARENA_MAX")) (void)mallopt(M_ARENA_MAX, 2);
}

void TrimAllocator() { (void)malloc_trim(0); }

bool Initialise() {
  static std::once_flag once;
  static bool ok = false;
  // Threads that arrive during the first call wait for it, so they read the final `ok`; a failure
  // is kept and not tried again.
  std::call_once(once, [] {
    LimitAllocatorArenas();  // in time for a program that has few threads yet
    GError* error = nullptr;
    ok = gst_init_check(nullptr, nullptr, &error);
    if (!ok) {
      trace::Error("Media: GStreamer cannot start: %s", error ? error->message : "unknown");
      if (error) g_error_free(error);
    }
  });
  return ok;
}

bool WaitWhileProgressing(const std::function<bool(uint64_t lookNs)>& finished,
                          const std::function<uint64_t()>& progress,
                          std::chrono::steady_clock::duration stall) {
  using Clock = std::chrono::steady_clock;
  constexpr GstClockTime kLook = GST_SECOND / 4;
  uint64_t seen = progress();
  Clock::time_point since = Clock::now();
  for (;;) {
    // Completion is checked before the stall, so work that ends without raising the count still
    // succeeds. With a stall of 2 s, a count stuck at 7 gives false at the first look that ends 2
    // s or more after its last change.
    if (finished(kLook)) return true;
    const uint64_t now = progress();
    if (now != seen) {
      seen = now;
      since = Clock::now();
    } else if (Clock::now() - since >= stall) {
      return false;
    }
  }
}

bool HasElement(const std::string& name) {
  if (name.empty() || !Initialise()) return false;
  GstElementFactory* factory = gst_element_factory_find(name.c_str());
  if (!factory) return false;
  gst_object_unref(factory);
  return true;
}

std::string ElementPluginFile(const std::string& name) {
  if (name.empty() || !Initialise()) return {};
  GstElementFactory* factory = gst_element_factory_find(name.c_str());
  if (!factory) return {};
  std::string file;
  if (GstPlugin* plugin = gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(factory))) {
    // The path belongs to the plugin, so it is copied before the reference is dropped.
    if (const gchar* path = gst_plugin_get_filename(plugin)) file = path;
    gst_object_unref(plugin);
  }
  gst_object_unref(factory);
  return file;
}

std::string FirstInstalled(std::span<const std::string> candidates) {
  for (const std::string& name : candidates)
    if (HasElement(name)) return name;
  return {};
}

// Order is preference: FirstInstalled takes the earliest name present, so mpeg2dec serves only
// where avdec_mpeg2video is missing.
std::vector<std::string> DefaultDecoders(MediaKind kind) {
  switch (kind) {
    case MediaKind::Mpeg2Video: return {"avdec_mpeg2video", "mpeg2dec"};
    case MediaKind::H264Video: return {"avdec_h264", "openh264dec"};
    case MediaKind::MpegAudio: return {"mpg123audiodec", "avdec_mp2float", "avdec_mp3"};
    case MediaKind::Ac3Audio: return {"avdec_ac3", "a52dec"};
    default: return {};
  }
}

const char* ParserFor(MediaKind kind) {
  switch (kind) {
    case MediaKind::Mpeg2Video: return "mpegvideoparse";
    case MediaKind::H264Video: return "h264parse";
    case MediaKind::MpegAudio: return "mpegaudioparse";
    case MediaKind::Ac3Audio: return "ac3parse";
    default: return nullptr;
  }
}

bool CanDecode(MediaKind kind) {
  // A kind without a parser becomes an empty name, which HasElement answers with false.
  return HasElement(ParserFor(kind) ? ParserFor(kind) : "") &&
         !FirstInstalled(DefaultDecoders(kind)).empty();
}

bool CanRender() {
  static const char* const needed[] = {"appsrc", "appsink", "queue", "videoconvert",
                                       "audioconvert", "audioresample", "volume", "fakesink"};
  for (const char* name : needed)
    if (!HasElement(name)) return false;
  return true;
}

namespace {

bool Probe() {
  // Evaluated once, so elements installed later count only after a restart.
  static const bool present = CanRender() && CanDecode(MediaKind::Mpeg2Video) &&
                              CanDecode(MediaKind::H264Video) &&
                              CanDecode(MediaKind::MpegAudio) && CanDecode(MediaKind::Ac3Audio);
  return present;
}

}  // namespace

bool FrameworkPresent() { return Probe(); }

void InstallFrameworkProbe() { platform::SetMediaFrameworkProbe(&Probe); }

}  // namespace platform::media::gst
