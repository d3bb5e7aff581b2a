#include "tests/whole/ScenarioSupport.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

namespace whole {
namespace {

constexpr const char* kDefaultReceiverKeyMap =
    "SOFTWARE\\Korvalen\\Lumivox\\.Default\\Settings\\KeyCode\\Remote";

std::string ValueName(int layout, int index) {
  char name[16];
  std::snprintf(name, sizeof name, "%02i_%03i", layout, index);
  return name;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

std::string ContentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long long SizeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool WriteUserKeyMap(ProgramRig& rig, const std::vector<UserKey>& keys) {
  std::map<int, std::vector<const UserKey*>> layouts;
  for (const UserKey& key : keys) layouts[key.layout].push_back(&key);
  // The load reads the layouts 1 up to the count, so the count is the highest layout id.
  const int count = layouts.empty() ? 0 : layouts.rbegin()->first;
  bool ok = rig.WriteString(kDefaultReceiverKeyMap, ValueName(0, 0), std::to_string(count));
  for (const auto& [layout, entries] : layouts) {
    ok &= rig.WriteString(kDefaultReceiverKeyMap, ValueName(layout, 0),
                          std::to_string(entries.size()));
    int index = 0;
    for (const UserKey* key : entries) {
      char text[64];
      std::snprintf(text, sizeof text, "0x%08X;Key_%08X;%u;0", key->code, key->code,
                    key->command);
      ok &= rig.WriteString(kDefaultReceiverKeyMap, ValueName(layout, ++index), text);
    }
  }
  return ok;
}

std::string KeyText(unsigned code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", code);
  return text;
}

}  // namespace whole
