/*
 * Simulates V4L2 capture cards in memory, so that code built on open, ioctl, mmap and poll can run
 * without hardware. AddCard stores a card under a node number and lays out its sysfs tree in a
 * temporary directory; Open hands out a made-up descriptor that leads back to the card. Ioctl
 * offers a request to groups of handlers until one claims it, while Poll and Dequeue deliver
 * pictures that fall due on the monotonic clock. One mutex guards cards, descriptors and buffers.
 * Callers settle the format, request buffers, then map, queue and start streaming.
 */
#include "tests/platform/devices/support/SimV4l2.h"

#include <fcntl.h>
#include <linux/version.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/devices/Devices.h"

namespace simv4l2 {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One picture every 40000 microseconds is 25 a second, the rate that VIDIOC_S_PARM reports.
constexpr int64_t kPictureUs = 40000;
// VIDIOC_REQBUFS moves a non-zero count into this range: 1 becomes 2 and 20 becomes 8.
constexpr uint32_t kMinBuffers = 2, kMaxBuffers = 8;

int Fail(int error) {
  errno = error;
  return -1;
}

template <size_t N>
void Put(uint8_t (&field)[N], const std::string& text) {
  // Clearing the whole field first ends a shorter text with zeros; the min below keeps a longer
  // one inside the field.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

int64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Mmap hands out a pointer straight into memory, so the vector must not be resized or freed while
// mapped is above zero. mapped is a count because one buffer can be mapped several times.
struct Buffer {
  std::vector<uint8_t> memory;
  bool queued = false;
  int mapped = 0;
};

// A removed card keeps its entry, so that descriptors still open on it find it and get ENODEV.
struct CardState {
  Card config;
  Faults faults;
  bool removed = false;
  int input = 0;
  int sound = 0;
  // Counts successful VIDIOC_S_AUDIO calls; a sound input that changes along with the video input
  // is not counted.
  int routings = 0;
  uint32_t frequency = 0;  // 62.5 kHz units
  v4l2_pix_format format{};
  std::vector<Buffer> buffers;
  bool streaming = false;
  // Picture number n of a stream is due at startUs + n * kPictureUs.
  int64_t startUs = 0;
  uint32_t sequence = 0;
  std::string soundDevice;
};

}  // namespace

// The public methods take the lock once and the helpers here rely on it being held; the mutex is
// not recursive, so a helper must not lock it again.
struct SimV4l2::Impl {
  mutable std::mutex lock;
  // Wakes Poll when a buffer is queued, streaming is switched or a card is removed.
  std::condition_variable changed;
  std::map<int, CardState> cards;  // by node number
  std::map<int, int> fds;          // fd -> node
  // Only counts up, so a closed descriptor is never handed out again and its late use gives EBADF.
  int nextFd = 2000;
  int nextSoundCard = 29;  // high, so that no real sound card of the machine answers to it
  fs::path root;

  // With the lock held: the card of an open fd, or nullptr with errno.
  CardState* Find(int fd) {
    auto it = fds.find(fd);
    if (it == fds.end()) return Fail(EBADF), nullptr;
    CardState& c = cards.at(it->second);
    if (c.removed) return Fail(ENODEV), nullptr;
    return &c;
  }

  void MakeSysfs(int node, CardState& card);
  int Control(CardState& c, unsigned long request, void* arg);
  int InputControl(CardState& c, unsigned long request, void* arg);
  int TunerControl(CardState& c, unsigned long request, void* arg);
  int FormatControl(CardState& c, unsigned long request, void* arg);
  int StreamControl(CardState& c, unsigned long request, void* arg);
  int Dequeue(CardState& c, v4l2_buffer* b);
  // A picture is due and a buffer waits for it.
  static bool Ready(const CardState& c) {
    // With sequence 2 the picture is due 80000 microseconds after the start. Only Dequeue advances
    // sequence, so a late caller gets the overdue pictures one after another and none is skipped.
    return c.streaming &&
           std::any_of(c.buffers.begin(), c.buffers.end(), [](const Buffer& b) { return b.queued; }) &&
           MonotonicUs() >= c.startUs + int64_t(c.sequence) * kPictureUs;
  }
};

Card TvCard() {
  Card c;
  // The third value is the audioset, a bit mask over soundInputs: 0x1 allows "TV", and 0x2 allows
  // "Line In", which both camera-type inputs share.
  c.inputs = {{"Television", V4L2_INPUT_TYPE_TUNER, 0x1, true},
              {"Composite1", V4L2_INPUT_TYPE_CAMERA, 0x2, true},
              {"S-Video", V4L2_INPUT_TYPE_CAMERA, 0x2, true}};
  c.soundInputs = {"TV", "Line In"};
  // VIDIOC_G_TUNER reports a signal within 1000 kHz of a carrier, here from 174250 to 176250 kHz.
  c.carriersKHz = {175250};
  return c;
}

Card CaptureCard() {
  Card c;
  c.name = "Simulated capture card";
  c.caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  // An audioset of 0 leaves no sound input to select, and the false on S-Video makes
  // VIDIOC_ENUMINPUT report no signal there.
  c.inputs = {{"Composite", V4L2_INPUT_TYPE_CAMERA, 0, true},
              {"S-Video", V4L2_INPUT_TYPE_CAMERA, 0, false}};
  c.tuner = false;
  return c;
}

Card Webcam() {
  Card c;
  c.name = "Simulated webcam";
  c.caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  c.inputs = {{"Camera 1", V4L2_INPUT_TYPE_CAMERA, 0, true}};
  c.tuner = false;
  c.bus = Bus::Usb;
  c.sound = SoundCard::None;
  return c;
}

SimV4l2::SimV4l2() : m_impl(std::make_unique<Impl>()) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/simv4l2-XXXXXX";
  // mkdtemp writes the final name into pattern itself. If it fails, root stays empty and the
  // destructor removes nothing.
  if (mkdtemp(pattern.data())) m_impl->root = pattern;
}

SimV4l2::~SimV4l2() {
  std::error_code ec;
  // The overload with an error code reports a failed removal there instead of throwing out of the
  // destructor.
  if (!m_impl->root.empty()) fs::remove_all(m_impl->root, ec);
}

// The card's device and, where it has one, its sound card, as the kernel lays them out:
// a PCI video function with the sound card on it or on the slot's function 1; a USB video
// interface with the sound card on it or on interface 1; a platform device.
void SimV4l2::Impl::MakeSysfs(int node, CardState& card) {
  const std::string n = std::to_string(node);
  fs::path device, beside;
  switch (card.config.bus) {
    case Bus::Pci:
      // Node 1 becomes 0000:01:00.0, with its neighbour at 0000:01:00.1.
      device = root / "devices/pci0000:00/0000:00:1c.0" / ("0000:0" + n + ":00.0");
      beside = device.parent_path() / ("0000:0" + n + ":00.1");
      break;
    case Bus::Usb:
      device = root / "devices/pci0000:00/0000:00:14.0/usb1" / ("1-" + n) / ("1-" + n + ":1.0");
      beside = device.parent_path() / ("1-" + n + ":1.1");
      break;
    case Bus::Platform:
      device = root / "devices/platform" / ("simcap." + n);
      beside = root / "devices/platform" / ("simcap." + n + "1");
      break;
  }
  fs::create_directories(device / "video4linux" / ("video" + n));
  fs::create_directories(beside);
  fs::create_directories(root / "class/video4linux");
  fs::create_directory_symlink(device / "video4linux" / ("video" + n),
                               root / "class/video4linux" / ("video" + n));
  // Together with the class link above, class/video4linux/videoN/device leads to the hardware
  // directory.
  fs::create_directory_symlink(device, device / "video4linux" / ("video" + n) / "device");
  // Leaving before the counter is touched means that a card without sound uses up no sound card
  // number and keeps an empty soundDevice.
  if (card.config.sound == SoundCard::None) return;
  // The first sound card gets 29: its capture PCMs are pcmC29D1c and pcmC29D2c, and the device
  // name hw:29,1 points to the first of them.
  const int number = nextSoundCard++;
  const std::string m = std::to_string(number);
  fs::path sound = (card.config.sound == SoundCard::OnTheCard ? device : beside) / "sound" /
                   ("card" + m);
  // Playback first, so that the capture PCM is not simply the first entry.
  for (const char* pcm : {"D0p", "D1c", "D2c"}) fs::create_directories(sound / ("pcmC" + m + pcm));
  std::ofstream(sound / "id") << "SimCard" << m << "\n";
  // A platform device's neighbour is another card: its sound is none of this one's.
  if (card.config.bus != Bus::Platform || card.config.sound == SoundCard::OnTheCard)
    card.soundDevice = "hw:" + m + ",1";
}

// A negative node picks the lowest free number; removed cards still occupy theirs. An explicit
// number must be new, because creating its class symlink a second time throws.
int SimV4l2::AddCard(Card card, int node) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  if (node < 0) {
    node = 0;
    while (m_impl->cards.count(node)) ++node;
  }
  CardState& c = m_impl->cards[node];
  c.config = std::move(card);
  // Starts at the low end of the range. kHz * 16 / 1000 gives 62.5 kHz units: 175250 kHz is 2804.
  c.frequency = c.config.minKHz * 16 / 1000;
  // A complete default format, 829440 bytes a picture, lets buffers be requested without a
  // VIDIOC_S_FMT first.
  c.format.width = 720;
  c.format.height = 576;
  c.format.pixelformat = V4L2_PIX_FMT_YUYV;
  c.format.bytesperline = 720 * 2;
  c.format.sizeimage = 720 * 2 * 576;
  m_impl->MakeSysfs(node, c);
  return node;
}

void SimV4l2::RemoveCard(int node) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  // The card is only marked: requests then fail with ENODEV, Poll reports POLLERR, and Munmap can
  // still find its buffers.
  m_impl->cards.at(node).removed = true;
  m_impl->changed.notify_all();
}

void SimV4l2::SetFaults(int node, Faults faults) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->cards.at(node).faults = faults;
}

std::string SimV4l2::SoundDevice(int node) const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->cards.at(node).soundDevice;
}

int SimV4l2::VideoInput(int node) const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->cards.at(node).input;
}

int SimV4l2::SoundInput(int node) const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->cards.at(node).sound;
}

int SimV4l2::SoundRoutings(int node) const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->cards.at(node).routings;
}

uint32_t SimV4l2::FrequencyKHz(int node) const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  // Back from 62.5 kHz units: 2804 gives 175250, and 2805 gives 175312 with the half dropped. The
  // product is taken in 64 bits so that it cannot overflow.
  return uint32_t(uint64_t(m_impl->cards.at(node).frequency) * 1000 / 16);
}

int SimV4l2::OpenCount() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  // Descriptors of removed cards count until they are closed.
  return int(m_impl->fds.size());
}

int SimV4l2::MappedCount() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  int n = 0;
  // Adds up mappings, not buffers: one buffer mapped twice counts as two.
  for (const auto& [node, c] : m_impl->cards)
    for (const Buffer& b : c.buffers) n += b.mapped;
  return n;
}

std::string SimV4l2::SysfsRoot() { return m_impl->root.string(); }

int SimV4l2::Open(const std::string& path, int flags) {
  int node = -1, used = 0;
  // %n stores how many characters were read without adding to the result of sscanf. For
  // "/dev/video1x" it is 11 of 12, so the trailing text is refused.
  if (std::sscanf(path.c_str(), "/dev/video%d%n", &node, &used) != 1 ||
      size_t(used) != path.size())
    return Fail(ENOENT);
  std::lock_guard<std::mutex> guard(m_impl->lock);
  auto it = m_impl->cards.find(node);
  if (it == m_impl->cards.end() || it->second.removed) return Fail(ENOENT);
  // The simulation answers non-blocking calls only: a blocking open is a fault of the caller.
  if (!(flags & O_NONBLOCK)) return Fail(EINVAL);
  // Each open gets its own number, but all descriptors of a node share one card state.
  int fd = m_impl->nextFd++;
  m_impl->fds[fd] = node;
  return fd;
}

int SimV4l2::Close(int fd) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  auto it = m_impl->fds.find(fd);
  if (it == m_impl->fds.end()) return Fail(EBADF);
  // Only the descriptor goes; streaming, buffers and mappings belong to the card and stay as they
  // are.
  m_impl->fds.erase(it);
  return 0;
}

int SimV4l2::Ioctl(int fd, unsigned long request, void* arg) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  CardState* c = m_impl->Find(fd);
  if (!c) return -1;
  // The handlers cast and dereference arg without a check of their own.
  if (!arg) return Fail(EFAULT);
  return m_impl->Control(*c, request, arg);
}

int SimV4l2::Impl::Control(CardState& c, unsigned long request, void* arg) {
  if (request == VIDIOC_QUERYCAP) {
    auto* cap = static_cast<v4l2_capability*>(arg);
    *cap = {};
    Put(cap->driver, "simcap");
    Put(cap->card, c.config.name);
    Put(cap->bus_info, "platform:simcap");
    cap->version = KERNEL_VERSION(6, 1, 12);
    // device_caps describes this node, and V4L2_CAP_DEVICE_CAPS in capabilities tells the caller
    // that the field is filled in.
    cap->device_caps = c.config.caps;
    cap->capabilities = c.config.caps | V4L2_CAP_DEVICE_CAPS;
    return 0;
  }
  // -2 passes the request on to the next group, while 0 and -1 are final answers. ENOTTY is left
  // for requests that no group claims.
  int r = InputControl(c, request, arg);
  if (r != -2) return r;
  if ((r = TunerControl(c, request, arg)) != -2) return r;
  if ((r = FormatControl(c, request, arg)) != -2) return r;
  if ((r = StreamControl(c, request, arg)) != -2) return r;
  return Fail(ENOTTY);
}

// -2: not a request of this group.
int SimV4l2::Impl::InputControl(CardState& c, unsigned long request, void* arg) {
  const Card& k = c.config;
  const bool soundInputs = !k.soundInputs.empty();
  if (request == VIDIOC_ENUMINPUT) {
    auto* in = static_cast<v4l2_input*>(arg);
    // Saved first, because the structure is cleared before it is filled.
    uint32_t index = in->index;
    // With endlessInputs the last input is repeated for every higher index, so a loop that waits
    // for EINVAL gets no end. An empty list is still refused, since size() - 1 would wrap around.
    if (index >= k.inputs.size() && !(c.faults.endlessInputs && !k.inputs.empty()))
      return Fail(EINVAL);
    const Input& src = k.inputs[std::min<size_t>(index, k.inputs.size() - 1)];
    *in = {};
    in->index = index;
    Put(in->name, src.name);
    in->type = src.type;
    in->audioset = src.audioset;
    in->std = V4L2_STD_ALL;
    // A tuner input shows no such status; its signal depends on the frequency and comes from
    // VIDIOC_G_TUNER.
    if (src.type != V4L2_INPUT_TYPE_TUNER && !src.signal) in->status = V4L2_IN_ST_NO_SIGNAL;
    return 0;
  }
  if (request == VIDIOC_G_INPUT) {
    *static_cast<int*>(arg) = c.input;
    return 0;
  }
  if (request == VIDIOC_S_INPUT) {
    int index = *static_cast<int*>(arg);
    if (index < 0 || size_t(index) >= k.inputs.size()) return Fail(EINVAL);
    c.input = index;
    const uint32_t set = k.inputs[size_t(index)].audioset;
    // Takes the lowest allowed sound input: a set of 0x2 selects index 1. Zero is excluded because
    // __builtin_ctz is undefined for it.
    if (k.soundFollowsInput && set) c.sound = __builtin_ctz(set);
    return 0;
  }
  if (request == VIDIOC_ENUMAUDIO) {
    if (!soundInputs) return Fail(ENOTTY);
    auto* a = static_cast<v4l2_audio*>(arg);
    uint32_t index = a->index;
    if (index >= k.soundInputs.size()) return Fail(EINVAL);
    *a = {};
    a->index = index;
    Put(a->name, k.soundInputs[index]);
    a->capability = V4L2_AUDCAP_STEREO;
    return 0;
  }
  if (request == VIDIOC_G_AUDIO) {
    if (!soundInputs) return Fail(ENOTTY);
    if (k.inputs[size_t(c.input)].audioset == 0) return Fail(EINVAL);
    auto* a = static_cast<v4l2_audio*>(arg);
    *a = {};
    a->index = uint32_t(c.sound);
    Put(a->name, k.soundInputs[size_t(c.sound)]);
    a->capability = V4L2_AUDCAP_STEREO;
    return 0;
  }
  if (request == VIDIOC_S_AUDIO) {
    if (!soundInputs) return Fail(ENOTTY);
    const auto* a = static_cast<const v4l2_audio*>(arg);
    // The index must exist, stay below 32 for the shift to be valid, and be allowed by the current
    // video input: with an audioset of 0x2 only index 1 passes.
    if (a->index >= k.soundInputs.size() || a->index >= 32 ||
        !(k.inputs[size_t(c.input)].audioset & (1u << a->index)))
      return Fail(EINVAL);
    // Comes before the assignment, so a refused request changes neither the selection nor the
    // count.
    if (c.faults.refuseSound) return Fail(EIO);
    c.sound = int(a->index);
    ++c.routings;
    return 0;
  }
  return -2;
}

int SimV4l2::Impl::TunerControl(CardState& c, unsigned long request, void* arg) {
  const Card& k = c.config;
  if (request == VIDIOC_S_STD) {
    v4l2_std_id id = *static_cast<v4l2_std_id*>(arg);
    return (id & V4L2_STD_ALL) ? 0 : Fail(EINVAL);
  }
  const bool tunerRequest = request == VIDIOC_G_TUNER || request == VIDIOC_S_FREQUENCY ||
                            request == VIDIOC_G_FREQUENCY;
  // Must come before the tuner check, or a card without a tuner would answer ENOTTY to format and
  // stream requests too.
  if (!tunerRequest) return -2;
  if (!k.tuner) return Fail(ENOTTY);
  const uint32_t low = k.minKHz * 16 / 1000, high = k.maxKHz * 16 / 1000;
  if (request == VIDIOC_G_TUNER) {
    auto* t = static_cast<v4l2_tuner*>(arg);
    if (t->index != 0) return Fail(EINVAL);
    *t = {};
    Put(t->name, "Television");
    t->type = V4L2_TUNER_ANALOG_TV;
    t->capability = V4L2_TUNER_CAP_NORM | V4L2_TUNER_CAP_STEREO;
    // The fault swaps only the reported limits; VIDIOC_S_FREQUENCY still clamps to the real ones.
    t->rangelow = c.faults.backwardsRange ? high : low;
    t->rangehigh = c.faults.backwardsRange ? low : high;
    const uint32_t kHz = uint32_t(uint64_t(c.frequency) * 1000 / 16);
    // Adding 1000 on either side, rather than subtracting, keeps the unsigned values from wrapping
    // below zero.
    for (uint32_t carrier : k.carriersKHz)
      if (kHz + 1000 >= carrier && kHz <= carrier + 1000) t->signal = 0xFFFF;
    return 0;
  }
  auto* f = static_cast<v4l2_frequency*>(arg);
  if (f->tuner != 0) return Fail(EINVAL);
  if (request == VIDIOC_G_FREQUENCY) {
    f->type = V4L2_TUNER_ANALOG_TV;
    f->frequency = c.frequency;
    return 0;
  }
  if (f->type != V4L2_TUNER_ANALOG_TV) return Fail(EINVAL);
  // A frequency out of range is moved to the nearest limit and still succeeds; the caller learns
  // the real value from VIDIOC_G_FREQUENCY.
  c.frequency = std::clamp(f->frequency, low, high);
  return 0;
}

int SimV4l2::Impl::FormatControl(CardState& c, unsigned long request, void* arg) {
  if (request == VIDIOC_S_PARM) {
    auto* p = static_cast<v4l2_streamparm*>(arg);
    if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
    p->parm.capture.timeperframe = {1, 25};
    return 0;
  }
  if (request != VIDIOC_S_FMT) return -2;
  auto* f = static_cast<v4l2_format*>(arg);
  if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
  // Existing buffers were sized for the current format, so they must be released with a count of 0
  // first.
  if (!c.buffers.empty()) return Fail(EBUSY);
  v4l2_pix_format& p = f->fmt.pix;
  if (p.pixelformat != V4L2_PIX_FMT_BGR32) p.pixelformat = V4L2_PIX_FMT_YUYV;
  const uint32_t bpp = p.pixelformat == V4L2_PIX_FMT_BGR32 ? 4 : 2;
  // Clearing the lowest bit makes the size even: a width of 721 becomes 720 where the card's
  // maximum allows it.
  p.width = std::clamp<uint32_t>(p.width, 48, uint32_t(c.config.maxWidth)) & ~1u;
  p.height = std::clamp<uint32_t>(p.height, 32, uint32_t(c.config.maxHeight)) & ~1u;
  p.field = V4L2_FIELD_INTERLACED;
  p.bytesperline = p.width * bpp;
  p.sizeimage = p.bytesperline * p.height;
  // Stored before the faults are applied: they falsify only the answer, while buffers are still
  // sized from the real format.
  c.format = p;
  if (c.faults.width) p.width = c.faults.width;
  if (c.faults.height) p.height = c.faults.height;
  if (c.faults.bytesPerLine) p.bytesperline = c.faults.bytesPerLine;
  return 0;
}

int SimV4l2::Impl::StreamControl(CardState& c, unsigned long request, void* arg) {
  if (request == VIDIOC_REQBUFS) {
    auto* r = static_cast<v4l2_requestbuffers*>(arg);
    if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP)
      return Fail(EINVAL);
    if (c.streaming) return Fail(EBUSY);
    // Clearing the buffers would leave a mapped caller with a dangling pointer.
    for (const Buffer& b : c.buffers)
      if (b.mapped) return Fail(EBUSY);
    c.buffers.clear();
    // A count of 0 releases the buffers; tested before the clamp, which would raise it to 2.
    if (r->count == 0) return 0;
    r->count = std::clamp(r->count, kMinBuffers, kMaxBuffers);
    c.buffers.resize(r->count);
    for (Buffer& b : c.buffers) b.memory.assign(c.format.sizeimage, 0);
    // Only the reported count is falsified; the buffers made above stay as they are.
    if (c.faults.buffers) r->count = c.faults.buffers;
    return 0;
  }
  if (request == VIDIOC_QUERYBUF || request == VIDIOC_QBUF) {
    auto* b = static_cast<v4l2_buffer*>(arg);
    if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->index >= c.buffers.size())
      return Fail(EINVAL);
    Buffer& buffer = c.buffers[b->index];
    if (request == VIDIOC_QBUF) {
      if (buffer.queued) return Fail(EINVAL);
      buffer.queued = true;
      changed.notify_all();
      return 0;
    }
    b->length = uint32_t(buffer.memory.size());
    // The offset is a key rather than a position: buffer 3 gets 3145728, and Mmap shifts it back
    // to 3.
    b->m.offset = b->index << 20;
    b->flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | (buffer.queued ? V4L2_BUF_FLAG_QUEUED : 0);
    return 0;
  }
  if (request == VIDIOC_DQBUF) return Dequeue(c, static_cast<v4l2_buffer*>(arg));
  if (request == VIDIOC_STREAMON || request == VIDIOC_STREAMOFF) {
    if (*static_cast<int*>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
    if (request == VIDIOC_STREAMON) {
      if (c.buffers.empty()) return Fail(EINVAL);
      // A repeated VIDIOC_STREAMON succeeds without restarting the clock or the numbering. Since
      // the start is now, the first picture is due as soon as a buffer is queued.
      if (!c.streaming) {
        c.streaming = true;
        c.startUs = MonotonicUs();
        c.sequence = 0;
      }
    } else {
      c.streaming = false;
      // Stopping takes the buffers back from the card, so the caller must queue them again before
      // the next stream.
      for (Buffer& b : c.buffers) b.queued = false;
    }
    changed.notify_all();
    return 0;
  }
  return -2;
}

int SimV4l2::Impl::Dequeue(CardState& c, v4l2_buffer* b) {
  if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
  if (!c.streaming) return Fail(EINVAL);
  // Does not wait: without a queued buffer or a due picture the caller gets EAGAIN and can go to
  // Poll.
  if (!Ready(c)) return Fail(EAGAIN);
  // Picks the lowest queued index. Ready has just found a queued buffer under the same lock, so
  // the iterator is valid.
  auto it = std::find_if(c.buffers.begin(), c.buffers.end(), [](const Buffer& x) { return x.queued; });
  it->queued = false;
  const uint32_t index = uint32_t(it - c.buffers.begin());
  // The fill byte depends on the video input, so a reader can compare it with PictureByte; the
  // sequence number then overwrites the first four bytes.
  std::fill(it->memory.begin(), it->memory.end(), PictureByte(c.input));
  std::memcpy(it->memory.data(), &c.sequence, sizeof c.sequence);
  // The stamp is the time the picture was due, not when it was fetched, so successive pictures lie
  // exactly 40000 microseconds apart.
  const int64_t us = c.startUs + int64_t(c.sequence) * kPictureUs;
  *b = {};
  b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  b->memory = V4L2_MEMORY_MMAP;
  // A fault value of 0 means no fault, here and for bytesUsed.
  b->index = c.faults.bufferIndex ? c.faults.bufferIndex : index;
  b->bytesused = c.faults.bytesUsed ? c.faults.bytesUsed : uint32_t(it->memory.size());
  b->length = uint32_t(it->memory.size());
  b->sequence = c.sequence++;
  b->flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | (c.faults.damaged ? V4L2_BUF_FLAG_ERROR : 0);
  b->timestamp.tv_sec = us / 1000000;
  b->timestamp.tv_usec = us % 1000000;
  return 0;
}

void* SimV4l2::Mmap(size_t length, int, int flags, int fd, off_t offset) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  CardState* c = m_impl->Find(fd);
  if (!c) return MAP_FAILED;
  const size_t index = size_t(offset) >> 20;
  // The mapping must be shared, its offset a whole multiple of 1 << 20, and its length no more
  // than the buffer holds.
  if (!(flags & MAP_SHARED) || (size_t(offset) & 0xFFFFF) || index >= c->buffers.size() ||
      length > c->buffers[index].memory.size()) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  ++c->buffers[index].mapped;
  // This is the buffer itself, so what Dequeue writes appears to the caller without a copy.
  return c->buffers[index].memory.data();
}

int SimV4l2::Munmap(void* address, size_t) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  // The address alone identifies the mapping, so unmapping also works after the descriptor is
  // closed or the card removed.
  for (auto& [node, c] : m_impl->cards)
    for (Buffer& b : c.buffers)
      if (b.mapped && b.memory.data() == address) {
        --b.mapped;
        return 0;
      }
  return Fail(EINVAL);
}

int SimV4l2::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
  // A negative timeout, which means no limit for poll, is held to one hour here.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 3600000 : timeoutMs);
  // The wait below releases this lock, so other threads can queue buffers or remove cards
  // meanwhile.
  std::unique_lock<std::mutex> guard(m_impl->lock);
  for (;;) {
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
      fds[i].revents = 0;
      auto it = m_impl->fds.find(fds[i].fd);
      if (it == m_impl->fds.end()) {
        fds[i].revents = POLLNVAL;
      } else {
        const CardState& c = m_impl->cards.at(it->second);
        // An error counts as ready, so removing a card ends the wait.
        if (c.removed) fds[i].revents = POLLERR;
        else if (Impl::Ready(c)) fds[i].revents = short(fds[i].events & POLLIN);
      }
      if (fds[i].revents) ++ready;
    }
    auto now = Clock::now();
    // A timeout of 0 looks once and returns without waiting.
    if (ready || timeoutMs == 0 || now >= deadline) return ready;
    // Pictures fall due on the clock: look again every few milliseconds.
    m_impl->changed.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(5)));
  }
}

ScopedSimV4l2::ScopedSimV4l2() : m_sim(std::make_shared<SimV4l2>()) {
  // The simulation and the variable are both in place before ReloadDevices runs.
  platform::UseV4l2System(m_sim);
  setenv("LUMIVOX_DEVICES", "dvb", 1);
  platform::ReloadDevices();
}

ScopedSimV4l2::~ScopedSimV4l2() {
  // Both settings are withdrawn before the reload; m_sim still holds the simulation until this
  // body has finished.
  unsetenv("LUMIVOX_DEVICES");
  platform::UseV4l2System(nullptr);
  platform::ReloadDevices();
}

}  // namespace simv4l2
