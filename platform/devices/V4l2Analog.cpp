// V4L2 capture cards as analog inputs: inputs by VIDIOC_ENUMINPUT (the tuner by its type,
// composite and S-Video by name, since V4L2 gives no physical connector type), the sound input
// that goes with each by VIDIOC_ENUMAUDIO / VIDIOC_G_AUDIO / VIDIOC_S_AUDIO, standards by
// VIDIOC_S_STD, the tuner by VIDIOC_G_TUNER and VIDIOC_S_FREQUENCY, the format by VIDIOC_S_FMT
// and VIDIOC_S_PARM, the pictures by memory-mapped streaming. The sound itself comes from the
// card's ALSA capture device (V4l2Sound.h), which the media layer captures.
//
// Every answer of the driver is checked before it is used: names without their terminating
// zero, lists that never end, sizes and buffer indexes out of range.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/devices/V4l2Analog_p.h"
#include "platform/devices/V4l2Sound.h"
#include "platform/devices/V4l2System.h"
#include "platform/trace/Trace.h"

namespace platform {
namespace {

constexpr int kMaxDevices = 64;
constexpr const char* kNodePrefix = "/dev/video";
constexpr uint32_t kMaxInputs = 32;  // a driver whose list never ends stops here
constexpr uint32_t kMaxAudioInputs = 32;  // the bits of v4l2_input.audioset
constexpr unsigned kBufferCount = 4;
constexpr uint32_t kMaxBuffers = 32;
constexpr uint32_t kMaxBufferBytes = 64u << 20;
constexpr int kMaxSide = 4096;
constexpr int kPollMs = 50;

int Xioctl(V4l2System& sys, int fd, unsigned long request, void* arg) {
  int r;
  do r = sys.Ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

// A name field of the driver, which need not end in a zero.
template <size_t N>
std::string Text(const uint8_t (&field)[N]) {
  const char* p = reinterpret_cast<const char*>(field);
  return std::string(p, strnlen(p, N));
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

AnalogInputKind KindOf(const v4l2_input& input) {
  if (input.type == V4L2_INPUT_TYPE_TUNER) return AnalogInputKind::Tuner;
  const std::string name = Lower(Text(input.name));
  if (Contains(name, "s-video") || Contains(name, "svideo")) return AnalogInputKind::SVideo;
  if (Contains(name, "composite")) return AnalogInputKind::Composite;
  return AnalogInputKind::Other;
}

int64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// N of "/dev/videoN"; -1 for other paths.
int NodeNumber(const std::string& path) {
  const size_t prefix = std::strlen(kNodePrefix);
  if (path.size() <= prefix || path.size() > prefix + 2 || path.compare(0, prefix, kNodePrefix))
    return -1;
  int n = 0;
  for (size_t i = prefix; i < path.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(path[i]))) return -1;
    n = n * 10 + (path[i] - '0');
  }
  return n < kMaxDevices ? n : -1;
}

std::vector<v4l2_input> EnumInputs(V4l2System& sys, int fd) {
  std::vector<v4l2_input> out;
  for (uint32_t i = 0; i < kMaxInputs; ++i) {
    v4l2_input input{};
    input.index = i;
    if (Xioctl(sys, fd, VIDIOC_ENUMINPUT, &input) < 0) break;
    out.push_back(input);
  }
  return out;
}

// A capture device that streams and has a tuner, composite or S-Video input.
bool IsAnalogCard(V4l2System& sys, int fd, V4l2CardFacts* facts) {
  v4l2_capability cap{};
  if (Xioctl(sys, fd, VIDIOC_QUERYCAP, &cap) < 0) return false;
  uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return false;
  const std::vector<v4l2_input> inputs = EnumInputs(sys, fd);
  if (std::none_of(inputs.begin(), inputs.end(),
                   [](const v4l2_input& i) { return KindOf(i) != AnalogInputKind::Other; }))
    return false;
  facts->card = Text(cap.card);
  facts->driverVersion = cap.version;
  return true;
}

std::string HardwareIdOf(V4l2System& sys, int number, const std::string& path) {
  std::error_code ec;
  auto device = std::filesystem::canonical(std::filesystem::path(sys.SysfsRoot()) /
                                               "class/video4linux" /
                                               ("video" + std::to_string(number)) / "device",
                                           ec);
  return ec ? path : device.string();
}

// The video node opened for capture, or -1 with errno.
int OpenNode(V4l2System& sys, const std::string& path) {
  return sys.Open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

// The video node opened for capture when it is an analog capture card, with its facts; -1 with
// an errno value in *error otherwise (ProbeV4l2Card).
int OpenCard(V4l2System& sys, const std::string& path, V4l2CardFacts* facts, int* error) {
  const int number = NodeNumber(path);
  if (number < 0) {
    *error = ENOENT;
    return -1;
  }
  const int fd = OpenNode(sys, path);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  facts->path = path;
  facts->number = number;
  if (!IsAnalogCard(sys, fd, facts)) {
    sys.Close(fd);
    *error = ENODEV;
    return -1;
  }
  facts->hardwareId = HardwareIdOf(sys, number, path);
  return fd;
}

class V4l2Device final : public AnalogDevice {
 public:
  V4l2Device(std::shared_ptr<V4l2System> system, int fd, V4l2CardFacts facts, std::string sound)
      : m_system(std::move(system)),
        m_sys(*m_system),
        m_fd(fd),
        m_facts(std::move(facts)),
        m_sound(std::move(sound)) {}
  ~V4l2Device() override {
    StopCapture();
    m_sys.Close(m_fd);
  }

  const std::string& Path() const override { return m_facts.path; }

  std::vector<AnalogInputInfo> Inputs() override {
    std::vector<AnalogInputInfo> out;
    for (const v4l2_input& input : EnumInputs(m_sys, m_fd))
      out.push_back({Text(input.name), KindOf(input)});
    return out;
  }

  // The picture and the sound of one input, or neither: when the sound cannot follow, the
  // previous input comes back, and where even that fails the routing counts as unknown, so
  // the next selection routes both again.
  bool SelectInput(size_t index) override {
    if (index >= kMaxInputs) return false;
    const int previous = DeviceInput();
    int i = int(index);
    if (!Check(Xioctl(m_sys, m_fd, VIDIOC_S_INPUT, &i), "VIDIOC_S_INPUT")) return false;
    if (RouteSound(uint32_t(index))) {
      m_unrouted = false;
      return true;
    }
    TraceError("V4L2 %s: the sound of input %zu cannot be routed", Path().c_str(), index);
    int back = previous;
    m_unrouted = !(previous >= 0 && Xioctl(m_sys, m_fd, VIDIOC_S_INPUT, &back) == 0 &&
                   RouteSound(uint32_t(previous)));
    return false;
  }

  int CurrentInput() override { return m_unrouted ? -1 : DeviceInput(); }

  bool SetStandard(uint64_t standard) override {
    v4l2_std_id id = standard;
    return Check(Xioctl(m_sys, m_fd, VIDIOC_S_STD, &id), "VIDIOC_S_STD");
  }

  bool GetTunerRange(AnalogTunerRange* range) override {
    v4l2_tuner tuner{};
    if (!range || !Tuner(&tuner)) return false;
    range->minKHz = ToKHz(tuner.rangelow, tuner.capability);
    range->maxKHz = ToKHz(tuner.rangehigh, tuner.capability);
    return true;
  }

  bool SetFrequency(uint32_t kHz) override {
    v4l2_tuner tuner{};
    if (!Tuner(&tuner)) return false;
    v4l2_frequency f{};
    f.tuner = tuner.index;
    f.type = V4L2_TUNER_ANALOG_TV;
    // 62.5 kHz units, or 62.5 Hz units for a tuner with the low flag.
    f.frequency = (tuner.capability & V4L2_TUNER_CAP_LOW) ? uint32_t(uint64_t(kHz) * 16)
                                                           : uint32_t(uint64_t(kHz) * 16 / 1000);
    return Check(Xioctl(m_sys, m_fd, VIDIOC_S_FREQUENCY, &f), "VIDIOC_S_FREQUENCY");
  }

  uint32_t GetFrequency() override {
    v4l2_tuner tuner{};
    v4l2_frequency f{};
    if (!Tuner(&tuner)) return 0;
    f.tuner = tuner.index;
    if (Xioctl(m_sys, m_fd, VIDIOC_G_FREQUENCY, &f) < 0) return 0;
    return ToKHz(f.frequency, tuner.capability);
  }

  bool SignalPresent() override {
    const int current = CurrentInput();
    v4l2_input input{};
    input.index = uint32_t(current);
    if (current < 0 || Xioctl(m_sys, m_fd, VIDIOC_ENUMINPUT, &input) < 0) return false;
    if (input.type == V4L2_INPUT_TYPE_TUNER) {
      v4l2_tuner tuner{};
      tuner.index = input.tuner;
      return Xioctl(m_sys, m_fd, VIDIOC_G_TUNER, &tuner) == 0 && tuner.signal > 0;
    }
    return !(input.status & (V4L2_IN_ST_NO_POWER | V4L2_IN_ST_NO_SIGNAL));
  }

  bool SetFormat(AnalogFormat* format) override;

  bool HasSound() override { return !m_sound.empty(); }
  AnalogSoundFormat SoundFormat() override { return {}; }
  std::string SoundCaptureDevice() override { return m_sound; }
  int64_t CaptureOriginUs() override { return m_streaming ? m_originUs : -1; }

  bool StartCapture() override;
  void StopCapture() override;
  bool Read(AnalogCaptureUnit* unit, bool* failed) override;

 private:
  static uint32_t ToKHz(uint32_t value, uint32_t capability) {
    return (capability & V4L2_TUNER_CAP_LOW) ? value / 16 : uint32_t(uint64_t(value) * 1000 / 16);
  }

  bool Check(int result, const char* what) {
    if (result == 0) return true;
    TraceError("V4L2 %s: %s failed: %s", Path().c_str(), what, strerror(errno));
    return false;
  }

  int DeviceInput() {
    int i = -1;
    return Xioctl(m_sys, m_fd, VIDIOC_G_INPUT, &i) < 0 ? -1 : i;
  }

  // The tuner of the card; false without one, or with a range the driver got backwards.
  bool Tuner(v4l2_tuner* tuner) {
    if (Xioctl(m_sys, m_fd, VIDIOC_G_TUNER, tuner) < 0) return false;
    if (tuner->rangelow > tuner->rangehigh) {
      TraceError("V4L2 %s: the tuner's range %u..%u is backwards", Path().c_str(),
                 tuner->rangelow, tuner->rangehigh);
      return false;
    }
    return true;
  }

  int SoundInputFor(const v4l2_input& input);
  bool RouteSound(uint32_t input);
  bool Release();

  std::shared_ptr<V4l2System> m_system;
  V4l2System& m_sys;
  int m_fd;
  V4l2CardFacts m_facts;
  std::string m_sound;
  bool m_unrouted = false;  // the sound of the device's input is not routed
  uint32_t m_bytesPerLine = 0;
  size_t m_bytesPerPixel = 2;
  int m_width = 0, m_height = 0;
  std::vector<std::pair<void*, size_t>> m_maps;
  bool m_buffers = false;  // buffers requested from the driver
  bool m_streaming = false;
  int64_t m_originUs = 0;
};

// Among the sound inputs the video input allows (its audioset), the one named for the tuner
// (tuner input) or for the line (the other inputs), else the first; -1 when it allows none.
int V4l2Device::SoundInputFor(const v4l2_input& input) {
  const bool tuner = input.type == V4L2_INPUT_TYPE_TUNER;
  int first = -1;
  for (uint32_t i = 0; i < kMaxAudioInputs; ++i) {
    if (!(input.audioset & (1u << i))) continue;
    if (first < 0) first = int(i);
    v4l2_audio audio{};
    audio.index = i;
    if (Xioctl(m_sys, m_fd, VIDIOC_ENUMAUDIO, &audio) < 0) continue;
    const std::string name = Lower(Text(audio.name));
    const bool named = tuner ? Contains(name, "tuner") || Contains(name, "tv") ||
                                   Contains(name, "television")
                             : Contains(name, "line");
    if (named) return int(i);
  }
  return first;
}

// A sound input already routed is not routed again.
bool V4l2Device::RouteSound(uint32_t index) {
  v4l2_input input{};
  input.index = index;
  if (!Check(Xioctl(m_sys, m_fd, VIDIOC_ENUMINPUT, &input), "VIDIOC_ENUMINPUT")) return false;
  const int wanted = SoundInputFor(input);
  if (wanted < 0) return true;  // nothing to choose: the input's sound, if any, goes with it
  v4l2_audio current{};
  if (Xioctl(m_sys, m_fd, VIDIOC_G_AUDIO, &current) == 0 && current.index == uint32_t(wanted))
    return true;
  v4l2_audio audio{};
  audio.index = uint32_t(wanted);
  audio.mode = current.mode & V4L2_AUDMODE_AVL;
  return Check(Xioctl(m_sys, m_fd, VIDIOC_S_AUDIO, &audio), "VIDIOC_S_AUDIO");
}

bool V4l2Device::SetFormat(AnalogFormat* format) {
  if (!format) return false;
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  f.fmt.pix.width = uint32_t(format->width);
  f.fmt.pix.height = uint32_t(format->height);
  f.fmt.pix.pixelformat = format->pixel == kPixelRgb32 ? V4L2_PIX_FMT_BGR32 : V4L2_PIX_FMT_YUYV;
  f.fmt.pix.field = V4L2_FIELD_INTERLACED;
  if (!Check(Xioctl(m_sys, m_fd, VIDIOC_S_FMT, &f), "VIDIOC_S_FMT")) return false;
  const v4l2_pix_format& pix = f.fmt.pix;
  if (pix.pixelformat != V4L2_PIX_FMT_YUYV && pix.pixelformat != V4L2_PIX_FMT_BGR32) {
    TraceError("V4L2 %s: the device offers neither YUYV nor BGR32", Path().c_str());
    return false;
  }
  const size_t bytesPerPixel = pix.pixelformat == V4L2_PIX_FMT_BGR32 ? 4 : 2;
  if (pix.width < 2 || pix.height < 2 || pix.width > kMaxSide || pix.height > kMaxSide ||
      pix.bytesperline < pix.width * bytesPerPixel) {
    TraceError("V4L2 %s: the device answers a picture of %ux%u with %u bytes a line",
               Path().c_str(), pix.width, pix.height, pix.bytesperline);
    return false;
  }
  format->pixel = bytesPerPixel == 4 ? kPixelRgb32 : kPixelYuy2;
  format->width = int(pix.width);
  format->height = int(pix.height);
  m_bytesPerLine = pix.bytesperline;
  m_bytesPerPixel = bytesPerPixel;
  m_width = format->width;
  m_height = format->height;
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  parm.parm.capture.timeperframe = {1, 25};
  (void)Xioctl(m_sys, m_fd, VIDIOC_S_PARM, &parm);  // drivers with a fixed rate refuse it
  format->framesPerSecond = 25;
  return true;
}

bool V4l2Device::StartCapture() {
  if (m_width == 0) {
    TraceError("V4L2 %s: no capture format is set", Path().c_str());
    return false;
  }
  v4l2_requestbuffers req{};
  req.count = kBufferCount;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  if (!Check(Xioctl(m_sys, m_fd, VIDIOC_REQBUFS, &req), "VIDIOC_REQBUFS")) return false;
  m_buffers = true;
  if (req.count == 0) return Release();
  for (uint32_t i = 0; i < std::min(req.count, kMaxBuffers); ++i) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = i;
    if (!Check(Xioctl(m_sys, m_fd, VIDIOC_QUERYBUF, &b), "VIDIOC_QUERYBUF")) return Release();
    if (b.length == 0 || b.length > kMaxBufferBytes) {
      TraceError("V4L2 %s: buffer %u has %u bytes", Path().c_str(), i, b.length);
      return Release();
    }
    void* p = m_sys.Mmap(b.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, b.m.offset);
    if (p == MAP_FAILED) {
      TraceError("V4L2 %s: mapping buffer %u failed: %s", Path().c_str(), i, strerror(errno));
      return Release();
    }
    m_maps.push_back({p, b.length});
    if (!Check(Xioctl(m_sys, m_fd, VIDIOC_QBUF, &b), "VIDIOC_QBUF")) return Release();
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  m_originUs = MonotonicUs();
  if (!Check(Xioctl(m_sys, m_fd, VIDIOC_STREAMON, &type), "VIDIOC_STREAMON")) return Release();
  m_streaming = true;
  return true;
}

void V4l2Device::StopCapture() {
  if (m_streaming) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    (void)Xioctl(m_sys, m_fd, VIDIOC_STREAMOFF, &type);
    m_streaming = false;
  }
  Release();
}

// Unmaps the buffers and gives them back to the driver, which refuses a new format while it
// holds them.
bool V4l2Device::Release() {
  for (auto& [p, length] : m_maps) m_sys.Munmap(p, length);
  m_maps.clear();
  if (m_buffers) {
    v4l2_requestbuffers req{};
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    (void)Xioctl(m_sys, m_fd, VIDIOC_REQBUFS, &req);
    m_buffers = false;
  }
  return false;
}

bool V4l2Device::Read(AnalogCaptureUnit* unit, bool* failed) {
  *failed = false;
  pollfd p{m_fd, POLLIN, 0};
  int r = m_sys.Poll(&p, 1, kPollMs);
  if (r == 0 || (r < 0 && errno == EINTR)) return false;
  v4l2_buffer b{};
  b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  b.memory = V4L2_MEMORY_MMAP;
  if (r < 0 || Xioctl(m_sys, m_fd, VIDIOC_DQBUF, &b) < 0) {
    if (errno == EAGAIN) return false;
    TraceError("V4L2 %s: capture failed: %s", Path().c_str(), strerror(errno));
    *failed = true;
    return false;
  }
  if (b.index >= m_maps.size()) {
    TraceError("V4L2 %s: the driver returned buffer %u of %zu", Path().c_str(), b.index,
               m_maps.size());
    *failed = true;
    return false;
  }
  const int64_t us = (b.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC
                         ? int64_t(b.timestamp.tv_sec) * 1000000 + b.timestamp.tv_usec
                         : MonotonicUs();
  const bool damaged = b.flags & V4L2_BUF_FLAG_ERROR;
  if (!damaged) {
    const auto* data = static_cast<const uint8_t*>(m_maps[b.index].first);
    const size_t filled = std::min<size_t>(b.bytesused, m_maps[b.index].second);
    const size_t row = size_t(m_width) * m_bytesPerPixel;
    unit->kind = AnalogCaptureUnit::Kind::Picture;
    unit->data.assign(row * size_t(m_height), 0);
    // A short buffer leaves the rest of the picture black rather than reading past it.
    for (int y = 0; y < m_height; ++y) {
      const size_t at = size_t(y) * m_bytesPerLine;
      if (at + row > filled) break;
      std::memcpy(unit->data.data() + row * size_t(y), data + at, row);
    }
    unit->timeUs = us - m_originUs;
  }
  (void)Xioctl(m_sys, m_fd, VIDIOC_QBUF, &b);
  return !damaged;  // a picture the driver marks damaged is left out
}

}  // namespace

bool IsV4l2Path(const std::string& path) { return NodeNumber(path) >= 0; }

bool ProbeV4l2Card(const std::string& path, V4l2CardFacts* facts, int* error) {
  std::shared_ptr<V4l2System> sys = CurrentV4l2System();
  const int fd = OpenCard(*sys, path, facts, error);
  if (fd < 0) return false;
  sys->Close(fd);
  return true;
}

std::vector<V4l2CardFacts> FindV4l2Cards() {
  std::vector<V4l2CardFacts> out;
  for (int n = 0; n < kMaxDevices; ++n) {
    V4l2CardFacts facts;
    int error = 0;
    if (ProbeV4l2Card(kNodePrefix + std::to_string(n), &facts, &error))
      out.push_back(std::move(facts));
  }
  return out;
}

std::vector<AnalogDeviceEntry> EnumerateV4l2Devices() {
  std::vector<AnalogDeviceEntry> out;
  for (V4l2CardFacts& card : FindV4l2Cards()) {
    AnalogDeviceEntry e;
    e.entry.category = DeviceCategory::VideoInput;
    e.entry.friendlyName = kDornexAnalogCaptureName;
    e.entry.devicePath = card.path;
    e.entry.hardwareId = card.hardwareId;
    e.hwIndex = uint32_t(card.number);
    out.push_back(std::move(e));
  }
  return out;
}

std::unique_ptr<AnalogDevice> OpenV4l2Device(const std::string& path, int* error) {
  int ignored = 0;
  if (!error) error = &ignored;
  V4l2CardFacts facts;
  std::shared_ptr<V4l2System> sys = CurrentV4l2System();
  const int fd = OpenCard(*sys, path, &facts, error);
  if (fd < 0) {
    TraceError("V4L2 %s: no analog capture card: %s", path.c_str(), strerror(*error));
    return nullptr;
  }
  std::string sound = FindSoundCaptureBeside(sys->SysfsRoot(), path.substr(5));
  TraceInfo("V4L2 %s: \"%s\", sound %s", path.c_str(), facts.card.c_str(),
            sound.empty() ? "none" : sound.c_str());
  return std::make_unique<V4l2Device>(std::move(sys), fd, std::move(facts), std::move(sound));
}

}  // namespace platform
