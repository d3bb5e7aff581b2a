/*
 * Answers questions about the machine: the processor name, whether the needed GStreamer plugins
 * are in place, and which file serves a class. The last two go through function pointers that can
 * be replaced at run time and are held in atomics, so one thread may set them while another asks.
 * With no replacement, the plugin question falls back to a file search and the class question is
 * answered with no.
 */
#include "platform/registry/SystemFacts.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/Path.h"

namespace platform {
namespace {

// What the media layer builds its pipelines from: the core elements, appsrc, the transport
// stream demultiplexer, parsers, the decoders, playbin and the automatic sinks with volume.
constexpr const char* kNeededPlugins[] = {
    "coreelements", "app",     "mpegtsdemux", "videoparsersbad", "audioparsers",
    "libav",        "playback", "autodetect",  "volume",
};

std::vector<std::string> SplitColon(const char* list) {
  std::vector<std::string> out;
  if (!list) return out;
  std::string all(list);
  size_t pos = 0;
  // Empty pieces are dropped: "a::b:" gives a and b.
  while (pos <= all.size()) {
    size_t end = all.find(':', pos);
    if (end == std::string::npos) end = all.size();
    if (end > pos) out.push_back(all.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// Where GStreamer looks for plugins: the system path (replaced by its environment variable
// when set) and the extra paths of GST_PLUGIN_PATH.
std::vector<std::string> PluginFolders() {
  std::vector<std::string> folders;
  const char* system = std::getenv("GST_PLUGIN_SYSTEM_PATH_1_0");
  if (!system) system = std::getenv("GST_PLUGIN_SYSTEM_PATH");
  // A variable that is set but empty still counts as set and leaves no system folder at all. Of
  // the extra paths below, both variables are added, not just the first one found.
  if (system)
    folders = SplitColon(system);
  else
    folders.push_back(LUMIVOX_GST_PLUGINS_DIR);
  for (const char* extra : {"GST_PLUGIN_PATH_1_0", "GST_PLUGIN_PATH"})
    for (std::string& f : SplitColon(std::getenv(extra))) folders.push_back(std::move(f));
  return folders;
}

bool PluginFilesPresent() {
  std::vector<std::string> folders = PluginFolders();
  for (const char* plugin : kNeededPlugins) {
    std::string file = std::string("libgst") + plugin + ".so";
    bool found = false;
    for (const std::string& folder : folders)
      if (!folder.empty() && IsFile(JoinPath(folder, file))) found = true;
    if (!found) return false;
  }
  return true;
}

bool DefaultProbe() {
  // The search result is kept for the whole process, so plugins installed later are noticed only
  // after a restart.
  static const bool present = PluginFilesPresent();
  return present;
}

std::atomic<MediaFrameworkProbe> g_probe{nullptr};
std::atomic<ClassServerProbe> g_classProbe{nullptr};

}  // namespace

std::string ProcessorArchitectureName(std::string_view machine) {
  if (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
      machine.substr(2) == "86")
    return "x86";
  if (machine == "x86_64") return "AMD64";
  if (machine == "aarch64") return "ARM64";
  return std::string(machine);
}

void SetMediaFrameworkProbe(MediaFrameworkProbe probe) { g_probe.store(probe); }

bool MediaFrameworkPresent() {
  // Loaded once into a local, so a reset to nullptr by another thread cannot fall between the test
  // and the call.
  MediaFrameworkProbe probe = g_probe.load();
  return probe ? probe() : DefaultProbe();
}

void SetClassServerProbe(ClassServerProbe probe) { g_classProbe.store(probe); }

bool FindClassServer(const std::string& classId, std::string& file) {
  ClassServerProbe probe = g_classProbe.load();
  return probe && probe(classId, file);
}

}  // namespace platform
