/*
 * Finds USB infrared receivers and opens them behind one interface, either a kernel rc device or a
 * virtual receiver fed by a socket. Enumeration gives paths, and UsbInfrared::Open picks the
 * backend from the path's prefix, not from the environment. Both kinds offer a pollable descriptor
 * and a non-blocking Read that fills the buffer with 32-bit words. The rc kind converts lirc
 * scancode records as it reads; the virtual kind drains a locked queue whose eventfd tells that
 * words wait.
 */
#include "platform/input/UsbInfrared.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/lirc.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/core/Path.h"
#include "platform/devices/DvbInfrared.h"
#include "platform/devices/InfraredSocket.h"
#include "platform/trace/Trace.h"

namespace platform {
namespace {

constexpr const char* kVirtualPrefix = "virtual:";
constexpr const char* kUdevRule = "resources/udev/70-lumivox-remote.rules";
constexpr size_t kVirtualQueue = 256;  // words a virtual receiver keeps for its reader

// Follows all links, so that device paths can be compared as text. Empty when the path does not
// exist.
std::string Resolve(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Names that have at least one character after the prefix: for "rc", "rc0" counts and "rc" alone
// does not. Sorted as text, since readdir promises no order, so "rc10" comes before "rc2". A
// folder that cannot be opened gives an empty list.
std::vector<std::string> Entries(const std::string& folder, const char* prefix) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  const size_t n = std::strlen(prefix);
  while (dirent* e = readdir(dir))
    if (std::strncmp(e->d_name, prefix, n) == 0 && e->d_name[n]) names.emplace_back(e->d_name);
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// True when `inner` is `outer` or lies below it in the device tree.
bool Within(const std::string& inner, const std::string& outer) {
  // The slash test keeps siblings apart: "/sys/x/1-10" begins with "/sys/x/1-1" but does not lie
  // below it.
  return inner == outer ||
         (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
          inner[outer.size()] == '/');
}

// The devices the DVB adapters' nodes belong to.
std::vector<std::string> DvbAdapterDevices(const std::string& sysRoot) {
  std::vector<std::string> adapters;
  const std::string folder = JoinPath(sysRoot, "class/dvb");
  for (const auto& node : Entries(folder, "dvb")) {
    std::string device = Resolve(JoinPath(JoinPath(folder, node), "device"));
    if (!device.empty()) adapters.push_back(device);
  }
  return adapters;
}

// The rc device of an adapter hangs below the adapter's device, or the adapter's nodes below
// the rc device's parent (a USB box's interface): either way it is the card's receiver.
bool BelongsToAdapter(const std::string& rcParent, const std::vector<std::string>& adapters) {
  return std::any_of(adapters.begin(), adapters.end(), [&](const std::string& adapter) {
    return Within(rcParent, adapter) || Within(adapter, rcParent);
  });
}

bool IsRc5On(const std::string& rcFolder) {
  // The kernel puts the protocols that are on in brackets: "[rc-5] nec" means RC-5 is on, "rc-5
  // [nec]" that it is off.
  return ReadText(JoinPath(rcFolder, "protocols")).find("[rc-5]") != std::string::npos;
}

// The kernel decodes only the protocols switched on; RC-5 is switched on here when the user
// may, and must be on already otherwise.
bool EnsureRc5(const std::string& rcFolder) {
  if (IsRc5On(rcFolder)) return true;
  {
    // The plus adds RC-5 to the protocols already on instead of replacing them. The block closes
    // the stream, so the write has reached the kernel before the state is read back; that second
    // look, not the stream's state, decides the result.
    std::ofstream out(JoinPath(rcFolder, "protocols"));
    out << "+rc-5\n";
  }
  return IsRc5On(rcFolder);
}

// The rc device's input device ("/dev/input/eventN"), empty when it has none.
std::string InputNodeOf(const std::string& rcFolder) {
  for (const auto& input : Entries(rcFolder, "input"))
    for (const auto& event : Entries(JoinPath(rcFolder, input), "event"))
      return "/dev/input/" + event;
  return std::string();
}

class RcInfrared final : public UsbInfrared {
 public:
  RcInfrared(int lirc, int grab) : m_lirc(lirc), m_grab(grab) {}
  ~RcInfrared() override {
    close(m_lirc);
    if (m_grab >= 0) close(m_grab);  // ends the grab
  }
  int Fd() const override { return m_lirc; }
  int Read(uint8_t* buffer, size_t size) override {
    lirc_scancode records[256];
    // Each record gives at most one word, so the number of records is limited by the words that
    // fit the buffer: 64 bytes allow 16 records, which become at most 64 bytes of output. A buffer
    // under 4 bytes reads nothing.
    const size_t count = std::min(size / sizeof(uint32_t), std::size(records));
    if (count == 0) return 0;
    ssize_t n = read(m_lirc, records, count * sizeof(lirc_scancode));
    // An empty queue or an interrupted read is no loss of the device; any other error is reported
    // as one.
    if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
    std::vector<uint32_t> frames;
    AppendRc5Frames(reinterpret_cast<const uint8_t*>(records), size_t(n), &frames);
    std::memcpy(buffer, frames.data(), frames.size() * sizeof(uint32_t));
    // Also 0 when the records read held no RC-5 scancode, so 0 does not prove that nothing was
    // received.
    return int(frames.size() * sizeof(uint32_t));
  }

 private:
  int m_lirc;
  int m_grab;
};

// The lirc node, its scancode mode and the RC-5 decoder are required, and each failure closes what
// was opened so far. The grab of the input device is optional and only costs a warning.
std::unique_ptr<UsbInfrared> OpenRc(const std::string& rcFolder, int* error) {
  auto fail = [&](int e) -> std::unique_ptr<UsbInfrared> {
    if (error) *error = e;
    return nullptr;
  };
  const std::string lirc = LircNodeOf(rcFolder);
  if (lirc.empty()) {
    TraceError("USB infrared %s: no lirc node", rcFolder.c_str());
    return fail(ENODEV);
  }
  const std::string node = "/dev/" + lirc;
  int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because the trace and close calls that follow may change errno.
    const int e = errno;
    if (e == EACCES)
      TraceError("USB infrared: cannot open %s: %s (install the udev rule %s)", node.c_str(),
                 strerror(e), kUdevRule);
    else
      TraceError("USB infrared: cannot open %s: %s", node.c_str(), strerror(e));
    return fail(e);
  }
  // Read takes the data as lirc_scancode records, so a node that refuses this mode is of no use.
  uint32_t mode = LIRC_MODE_SCANCODE;
  if (ioctl(fd, LIRC_SET_REC_MODE, &mode) != 0) {
    const int e = errno;
    TraceError("USB infrared: %s does not deliver scancodes: %s", node.c_str(), strerror(e));
    close(fd);
    return fail(e);
  }
  if (!EnsureRc5(rcFolder)) {
    TraceError("USB infrared %s: the RC-5 decoder is off and cannot be switched on (see %s)",
               rcFolder.c_str(), kUdevRule);
    close(fd);
    return fail(EPERM);
  }
  // The descriptor is kept for the receiver's lifetime, because the grab lasts only while it is
  // open. After a failed grab it is closed and stays -1, which the destructor checks.
  int grab = -1;
  const std::string input = InputNodeOf(rcFolder);
  if (!input.empty()) grab = open(input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (grab >= 0 && ioctl(grab, EVIOCGRAB, 1) != 0) {
    close(grab);
    grab = -1;
  }
  if (grab < 0)
    TraceWarning("USB infrared %s: cannot grab %s; the desktop gets the keys too",
                 rcFolder.c_str(), input.empty() ? "its input device" : input.c_str());
  return std::make_unique<RcInfrared>(fd, grab);
}

// The words sent to the virtual receiver's socket wait here for its reader; the event counter
// makes the queue pollable.
struct VirtualQueue {
  std::mutex lock;
  std::deque<uint32_t> words;
  int event = -1;

  ~VirtualQueue() {
    if (event >= 0) close(event);
  }
  bool Push(uint32_t word) {
    std::lock_guard<std::mutex> guard(lock);
    // A full queue refuses the new word and keeps the older ones; the result goes back to the
    // socket through the callback.
    if (words.size() >= kVirtualQueue) return false;
    words.push_back(word);
    Wake();
    return true;
  }
  void Wake() const {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(event, &one, sizeof one);
  }
};

class VirtualInfrared final : public UsbInfrared {
 public:
  VirtualInfrared(std::shared_ptr<VirtualQueue> queue, std::unique_ptr<InfraredSocket> socket)
      : m_queue(std::move(queue)), m_socket(std::move(socket)) {}
  ~VirtualInfrared() override { m_socket.reset(); }  // no word arrives after this
  int Fd() const override { return m_queue->event; }
  int Read(uint8_t* buffer, size_t size) override {
    uint64_t ignored;
    // The counter is cleared before the queue is drained. In the opposite order, a word pushed in
    // between would lose its signal and wait unseen; this way the worst case is a wake-up that
    // finds no words.
    [[maybe_unused]] ssize_t n = read(m_queue->event, &ignored, sizeof ignored);
    std::lock_guard<std::mutex> guard(m_queue->lock);
    size_t bytes = 0;
    while (!m_queue->words.empty() && bytes + sizeof(uint32_t) <= size) {
      const uint32_t word = m_queue->words.front();
      m_queue->words.pop_front();
      std::memcpy(buffer + bytes, &word, sizeof word);
      bytes += sizeof word;
    }
    // With three words and an 8-byte buffer, two are returned and one stays. The counter was
    // cleared above, so without a new signal poll would not report that word.
    if (!m_queue->words.empty()) m_queue->Wake();  // the rest at the next read
    return int(bytes);
  }

 private:
  std::shared_ptr<VirtualQueue> m_queue;
  std::unique_ptr<InfraredSocket> m_socket;
};

std::unique_ptr<UsbInfrared> OpenVirtual(const std::string& name, int* error) {
  if (name != kVirtualUsbInfraredName) {
    TraceError("USB infrared: no virtual receiver \"%s\"", name.c_str());
    if (error) *error = ENOENT;
    return nullptr;
  }
  // Shared between the receiver and the socket's callback, so the queue outlives whichever of them
  // goes first.
  auto queue = std::make_shared<VirtualQueue>();
  queue->event = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (queue->event < 0) {
    if (error) *error = errno;
    TraceError("USB infrared %s: no event: %s", name.c_str(), strerror(errno));
    return nullptr;
  }
  auto socket = InfraredSocket::Open(
      name, [queue](uint32_t word) { return queue->Push(word); }, error);
  if (!socket) return nullptr;  // traced by the socket
  return std::make_unique<VirtualInfrared>(std::move(queue), std::move(socket));
}

}  // namespace

UsbInfraredBackend SelectedUsbInfraredBackend() {
  const char* v = std::getenv("LUMIVOX_USBIR");
  const std::string kind = v ? v : "";
  // Unset and empty both mean the default.
  if (kind.empty() || kind == "rc") return UsbInfraredBackend::Rc;
  if (kind == "virtual") return UsbInfraredBackend::Virtual;
  return UsbInfraredBackend::None;
}

std::vector<UsbInfraredInfo> EnumerateRcInfrared(const std::string& sysRoot) {
  struct Found {
    std::string sysPath;
    UsbInfraredInfo info;
  };
  std::vector<Found> found;
  const std::vector<std::string> adapters = DvbAdapterDevices(sysRoot);
  const std::string folder = JoinPath(sysRoot, "class/rc");
  for (const auto& name : Entries(folder, "rc")) {
    const std::string rc = JoinPath(folder, name);
    // An rc device without a lirc node could not be opened, so it is not offered.
    if (LircNodeOf(rc).empty()) continue;
    const std::string parent = Resolve(JoinPath(rc, "device"));
    // When the parent cannot be resolved, nothing ties the receiver to an adapter, and it stays in
    // the list.
    if (!parent.empty() && BelongsToAdapter(parent, adapters)) continue;
    std::string sysPath = Resolve(rc);
    if (sysPath.empty()) sysPath = rc;
    std::string driver = Resolve(JoinPath(rc, "device/driver"));
    // Keeps the last part of the resolved link: ".../drivers/mceusb" becomes "mceusb". Without a
    // driver link the string stays empty.
    if (size_t slash = driver.rfind('/'); slash != std::string::npos) driver.erase(0, slash + 1);
    found.push_back({sysPath, {rc, ReadText(JoinPath(rc, "name")), driver}});
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.sysPath < b.sysPath; });
  std::vector<UsbInfraredInfo> receivers;
  for (auto& f : found) {
    // Cut after sorting, so the receivers dropped are those last in path order.
    if (receivers.size() == kMaxUsbInfrared) break;
    receivers.push_back(std::move(f.info));
  }
  return receivers;
}

std::vector<UsbInfraredInfo> EnumerateUsbInfrared() {
  switch (SelectedUsbInfraredBackend()) {
    case UsbInfraredBackend::Rc: return EnumerateRcInfrared("/sys");
    case UsbInfraredBackend::Virtual:
      return {{std::string(kVirtualPrefix) + kVirtualUsbInfraredName,
               "Virtual USB infrared receiver", "lumivox-virtual"}};
    case UsbInfraredBackend::None: break;
  }
  // Reached only when the variable holds an unknown, non-empty value, so getenv gives no null
  // here. Enumeration may be repeated and run on several threads, hence call_once.
  static std::once_flag traced;
  std::call_once(traced, [] {
    TraceError("LUMIVOX_USBIR=\"%s\": no such USB infrared backend (rc, virtual)",
               std::getenv("LUMIVOX_USBIR"));
  });
  return {};
}

std::unique_ptr<UsbInfrared> UsbInfrared::Open(const std::string& path, int* error) {
  const std::string prefix = kVirtualPrefix;
  // "virtual:usbir0" opens the virtual receiver "usbir0"; any other path is taken as an rc
  // device's sysfs folder.
  if (path.compare(0, prefix.size(), prefix) == 0)
    return OpenVirtual(path.substr(prefix.size()), error);
  return OpenRc(path, error);
}

}  // namespace platform
