/*
 * Finds the ALSA capture device that belongs to a video node from sysfs names alone, without
 * opening a sound device. The node's device folder is searched for sound cards first, and its
 * sibling parts are tried in turn only while nothing has been found. A folder that cannot be
 * opened counts as empty, so a failed search ends in an empty string.
 */
#include "platform/devices/V4l2Sound.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// The number of a "<prefix><digits>" name.
std::optional<unsigned> NumberAfter(const std::string& name, const std::string& prefix) {
  // One to four digits must follow the prefix, which keeps the sum at 9999 or less: "card12" gives
  // 12, "card" and "card12345" give nothing.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.size() - prefix.size() > 4)
    return std::nullopt;
  unsigned n = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    n = n * 10 + unsigned(name[i] - '0');
  }
  return n;
}

// The lowest capture PCM "pcmC<card>D<n>c" of the card's folder.
std::optional<unsigned> FirstCapturePcm(const fs::path& cardDir, unsigned card) {
  std::optional<unsigned> best;
  std::error_code ec;
  const std::string prefix = "pcmC" + std::to_string(card) + "D";
  for (const fs::directory_entry& e : fs::directory_iterator(cardDir, ec)) {
    std::string name = e.path().filename().string();
    // For card 1, "pcmC1D0c" loses its final c and yields 0; the playback node "pcmC1D0p" is
    // passed over.
    if (name.size() < prefix.size() + 2 || name.back() != 'c') continue;
    name.pop_back();
    std::optional<unsigned> n = NumberAfter(name, prefix);
    if (n && (!best || *n < *best)) best = n;
  }
  return best;
}

// "hw:M,D" of the lowest-numbered sound card registered on the device that has a capture PCM.
std::string CaptureOf(const fs::path& device) {
  std::error_code ec;
  std::optional<std::pair<unsigned, unsigned>> best;
  for (const fs::directory_entry& e : fs::directory_iterator(device / "sound", ec)) {
    std::optional<unsigned> card = NumberAfter(e.path().filename().string(), "card");
    // Only a card with a capture PCM becomes best, so a playback-only card 0 does not hide card 1.
    if (!card || (best && *card > best->first)) continue;
    if (std::optional<unsigned> pcm = FirstCapturePcm(e.path(), *card)) best = {{*card, *pcm}};
  }
  if (!best) return {};
  return "hw:" + std::to_string(best->first) + "," + std::to_string(best->second);
}

// The other parts of the same hardware (see the header), in name order.
std::vector<fs::path> SiblingParts(const fs::path& device) {
  const std::string name = device.filename().string();
  const size_t dot = name.rfind('.');
  if (name.find(':') == std::string::npos || dot == std::string::npos) return {};
  // "0000:03:00.0" gives the stem "0000:03:00.", which "0000:03:00.1" shares.
  const std::string stem = name.substr(0, dot + 1);
  std::vector<fs::path> out;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(device.parent_path(), ec)) {
    const std::string other = e.path().filename().string();
    if (other != name && other.compare(0, stem.size(), stem) == 0 &&
        other.find('.', stem.size()) == std::string::npos)
      out.push_back(e.path());
  }
  // Directory order is unspecified; sorting makes the choice among siblings repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::string FindSoundCaptureBeside(const std::string& sysfsRoot, const std::string& videoName) {
  if (videoName.empty() || videoName.find('/') != std::string::npos) return {};
  std::error_code ec;
  // Resolving the link gives the device's real name and parent folder, which SiblingParts needs.
  const fs::path device =
      fs::canonical(fs::path(sysfsRoot) / "class/video4linux" / videoName / "device", ec);
  if (ec) return {};
  std::string found = CaptureOf(device);
  for (const fs::path& sibling : SiblingParts(device)) {
    if (!found.empty()) break;
    found = CaptureOf(sibling);
  }
  return found;
}

}  // namespace platform
