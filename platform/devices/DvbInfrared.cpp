/*
 * Finds the remote-control receiver that belongs to a DVB adapter and turns its scancodes into
 * RC-5 frames. Open matches the adapter's sysfs path against the rc devices, switches on RC-5
 * decoding, and opens the lirc node in scancode mode; the resulting object owns the descriptor.
 * Read then drains waiting records in batches and hands the raw bytes to AppendRc5Frames, which
 * filters and converts them.
 */
#include "platform/devices/DvbInfrared.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/lirc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/core/Path.h"
#include "platform/devices/Rc5Toggle.h"
#include "platform/trace/Trace.h"

namespace platform {
namespace {

// Bounds one Read call to 16 batches of 16 records, 256 in all, so a steady stream cannot hold the
// caller; the rest waits for the next call.
constexpr int kMaxReadsPerCall = 16;

std::string Resolve(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// 0 for the same device, the difference in depth for an ancestor or descendant, -1 otherwise.
int Distance(const std::string& a, const std::string& b) {
  // Example: "/d/1" and "/d/1/i2c/rc" give 2, one for each slash after the shared prefix.
  if (a == b) return 0;
  const std::string& shorter = a.size() < b.size() ? a : b;
  const std::string& longer = a.size() < b.size() ? b : a;
  // The slash test keeps "/d/1" from matching "/d/10". Different paths of equal length fail the
  // comparison first, so the index stays within the longer string.
  if (longer.compare(0, shorter.size(), shorter) != 0 || longer[shorter.size()] != '/') return -1;
  int depth = 0;
  for (size_t i = shorter.size(); i < longer.size(); ++i) depth += longer[i] == '/';
  return depth;
}

std::vector<std::string> Entries(const std::string& folder, const char* prefix) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  size_t n = std::strlen(prefix);
  // The name must go on after the prefix: "lirc0" is taken, a bare "lirc" is not.
  while (dirent* e = readdir(dir))
    if (std::strncmp(e->d_name, prefix, n) == 0 && e->d_name[n]) names.emplace_back(e->d_name);
  closedir(dir);
  return names;
}

// The kernel decodes only the protocols switched on in "protocols" ("[rc-5]" when on).
void EnableRc5(const std::string& rcDevice) {
  std::string path = JoinPath(rcDevice, "protocols");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // Already on: no write, and so no write permission, is needed.
  if (text.str().find("[rc-5]") != std::string::npos) return;
  std::ofstream out(path);
  out << "+rc-5\n";
  // Flushed here so that a refused write shows in the stream state tested next.
  out.flush();
  if (!out)
    TraceWarning("DVB: cannot switch on the RC-5 decoder in %s (no permission?); only keys it "
                 "decodes already arrive",
                 path.c_str());
}

}  // namespace

std::string FindRcDevice(const std::string& adapterDevice, const std::string& sysRoot) {
  // The rc side is resolved through its links too; the two can only be compared as text when both
  // are real paths.
  std::string adapter = Resolve(adapterDevice);
  if (adapter.empty()) adapter = adapterDevice;
  std::string folder = JoinPath(sysRoot, "class/rc");
  std::string best;
  int bestDistance = INT_MAX;
  for (const auto& name : Entries(folder, "rc")) {
    std::string rc = JoinPath(folder, name);
    std::string parent = Resolve(JoinPath(rc, "device"));
    int d = parent.empty() ? -1 : Distance(parent, adapter);
    // Strictly closer wins, so among equals the first one listed stays.
    if (d >= 0 && d < bestDistance) {
      best = rc;
      bestDistance = d;
    }
  }
  return best;
}

std::string LircNodeOf(const std::string& rcDevice) {
  auto names = Entries(rcDevice, "lirc");
  return names.empty() ? std::string() : names.front();
}

void AppendRc5Frames(const uint8_t* data, size_t size, std::vector<uint32_t>* frames) {
  for (size_t at = 0; at + sizeof(lirc_scancode) <= size; at += sizeof(lirc_scancode)) {
    lirc_scancode s;
    // Copied out because the byte buffer need not be aligned for the record type.
    std::memcpy(&s, data + at, sizeof s);
    if (s.rc_proto != RC_PROTO_RC5) continue;
    frames->push_back(Rc5FrameFromScancode(static_cast<uint32_t>(s.scancode),
                                           (s.flags & LIRC_SCANCODE_FLAG_TOGGLE) != 0));
  }
}

std::unique_ptr<DvbInfrared> DvbInfrared::Open(const std::string& adapterDevice) {
  std::string rc = FindRcDevice(adapterDevice);
  std::string lirc = rc.empty() ? std::string() : LircNodeOf(rc);
  if (lirc.empty()) {
    TraceError("DVB %s: no remote-control receiver with a lirc node", adapterDevice.c_str());
    return nullptr;
  }
  // A failure here only warns, since the decoder may already be delivering keys.
  EnableRc5(rc);
  std::string node = "/dev/" + lirc;
  int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    TraceError("DVB %s: cannot open %s: %s", adapterDevice.c_str(), node.c_str(),
               strerror(errno));
    return nullptr;
  }
  uint32_t mode = LIRC_MODE_SCANCODE;
  if (ioctl(fd, LIRC_SET_REC_MODE, &mode) != 0) {
    TraceError("DVB %s: %s does not deliver scancodes: %s", adapterDevice.c_str(), node.c_str(),
               strerror(errno));
    close(fd);
    return nullptr;
  }
  // The constructor is private, which rules out std::make_unique.
  return std::unique_ptr<DvbInfrared>(new DvbInfrared(fd));
}

DvbInfrared::~DvbInfrared() { close(m_fd); }

void DvbInfrared::Read(std::vector<uint32_t>* frames) {
  lirc_scancode records[16];
  for (int i = 0; i < kMaxReadsPerCall; ++i) {
    ssize_t n = read(m_fd, records, sizeof records);
    // Nothing waiting and a failed read both end the call; frames already appended stay.
    if (n <= 0) return;
    AppendRc5Frames(reinterpret_cast<const uint8_t*>(records), static_cast<size_t>(n), frames);
    // A batch that is not full means the queue was emptied, which saves one more read.
    if (static_cast<size_t>(n) < sizeof records) return;
  }
}

}  // namespace platform
