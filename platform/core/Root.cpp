/*
 * Picks the data folder from the environment and derives a short hash and a runtime folder from
 * it. The two folders are each settled and created on first use, then kept, so later changes to
 * the environment have no effect on them.
 */
#include "platform/core/Root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/core/Path.h"

namespace platform {
namespace {

std::string ResolveRoot() {
  if (const char* r = std::getenv("LUMIVOX_ROOT"); r && *r) return r;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return JoinPath(x, "lumivox");
  const char* home = std::getenv("HOME");
  return JoinPath(JoinPath(home && *home ? home : "/tmp", ".local/share"), "lumivox");
}

}  // namespace

const std::string& Root() {
  static const std::string root = [] {
    std::string r = ResolveRoot();
    MakeDirs(r, 0700);
    return r;
  }();
  return root;
}

std::string RootHash() {
  // FNV-1a over the root path: short, stable and good enough to keep roots apart.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : Root()) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  // Keeps the first 12 of the 16 hex digits, the top 48 bits of the hash.
  return std::string(buf, 12);
}

std::string RuntimeDir() {
  static const std::string dir = [] {
    std::string d;
    // A set variable whose folder does not exist is passed over too.
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x && IsDir(x))
      d = JoinPath(x, "lumivox-" + RootHash());
    else
      d = JoinPath(Root(), "run");
    MakeDirs(d, 0700);
    return d;
  }();
  return dir;
}

}  // namespace platform
