// V4L2 capture devices as analog inputs: inputs by VIDIOC_ENUMINPUT (the tuner by its type,
// composite and S-Video by name, since V4L2 gives no physical connector type), standards by
// VIDIOC_S_STD, the tuner by VIDIOC_G_TUNER and VIDIOC_S_FREQUENCY, the format by VIDIOC_S_FMT
// and VIDIOC_S_PARM, the pictures by memory-mapped streaming.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/devices/V4l2Analog_p.h"
#include "platform/trace/Trace.h"

namespace platform {
namespace {

constexpr int kMaxDevices = 64;
constexpr unsigned kBufferCount = 4;
constexpr int kPollMs = 50;

int Xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = ::ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

AnalogInputKind KindOf(const v4l2_input& input) {
  if (input.type == V4L2_INPUT_TYPE_TUNER) return AnalogInputKind::Tuner;
  std::string name = Lower(reinterpret_cast<const char*>(input.name));
  if (name.find("s-video") != std::string::npos || name.find("svideo") != std::string::npos)
    return AnalogInputKind::SVideo;
  if (name.find("composite") != std::string::npos) return AnalogInputKind::Composite;
  return AnalogInputKind::Other;
}

// A capture device: the card's name, or false for other video devices (output, codecs).
bool QueryCapture(int fd, std::string* card) {
  v4l2_capability cap{};
  if (Xioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) return false;
  uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return false;
  *card = reinterpret_cast<const char*>(cap.card);
  return true;
}

class V4l2Device final : public AnalogDevice {
 public:
  V4l2Device(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
  ~V4l2Device() override {
    StopCapture();
    ::close(m_fd);
  }

  const std::string& Path() const override { return m_path; }

  std::vector<AnalogInputInfo> Inputs() override {
    std::vector<AnalogInputInfo> out;
    for (uint32_t i = 0;; ++i) {
      v4l2_input input{};
      input.index = i;
      if (Xioctl(m_fd, VIDIOC_ENUMINPUT, &input) < 0) break;
      out.push_back({reinterpret_cast<const char*>(input.name), KindOf(input)});
    }
    return out;
  }

  bool SelectInput(size_t index) override {
    int i = int(index);
    return Fail(Xioctl(m_fd, VIDIOC_S_INPUT, &i), "VIDIOC_S_INPUT");
  }

  int CurrentInput() override {
    int i = -1;
    return Xioctl(m_fd, VIDIOC_G_INPUT, &i) < 0 ? -1 : i;
  }

  bool SetStandard(uint64_t standard) override {
    v4l2_std_id id = standard;
    return Fail(Xioctl(m_fd, VIDIOC_S_STD, &id), "VIDIOC_S_STD");
  }

  bool GetTunerRange(AnalogTunerRange* range) override {
    v4l2_tuner tuner{};
    if (!range || Xioctl(m_fd, VIDIOC_G_TUNER, &tuner) < 0) return false;
    range->minKHz = ToKHz(tuner.rangelow, tuner.capability);
    range->maxKHz = ToKHz(tuner.rangehigh, tuner.capability);
    return true;
  }

  bool SetFrequency(uint32_t kHz) override {
    v4l2_tuner tuner{};
    if (Xioctl(m_fd, VIDIOC_G_TUNER, &tuner) < 0) return false;
    v4l2_frequency f{};
    f.tuner = 0;
    f.type = V4L2_TUNER_ANALOG_TV;
    // 62.5 kHz units, or 62.5 Hz units for a tuner with the low flag.
    f.frequency = (tuner.capability & V4L2_TUNER_CAP_LOW) ? uint32_t(uint64_t(kHz) * 16)
                                                           : uint32_t(uint64_t(kHz) * 16 / 1000);
    return Fail(Xioctl(m_fd, VIDIOC_S_FREQUENCY, &f), "VIDIOC_S_FREQUENCY");
  }

  uint32_t GetFrequency() override {
    v4l2_tuner tuner{};
    v4l2_frequency f{};
    if (Xioctl(m_fd, VIDIOC_G_TUNER, &tuner) < 0 || Xioctl(m_fd, VIDIOC_G_FREQUENCY, &f) < 0)
      return 0;
    return ToKHz(f.frequency, tuner.capability);
  }

  bool SignalPresent() override {
    int current = CurrentInput();
    v4l2_input input{};
    input.index = uint32_t(current);
    if (current < 0 || Xioctl(m_fd, VIDIOC_ENUMINPUT, &input) < 0) return false;
    if (input.type == V4L2_INPUT_TYPE_TUNER) {
      v4l2_tuner tuner{};
      tuner.index = input.tuner;
      return Xioctl(m_fd, VIDIOC_G_TUNER, &tuner) == 0 && tuner.signal > 0;
    }
    return !(input.status & (V4L2_IN_ST_NO_POWER | V4L2_IN_ST_NO_SIGNAL));
  }

  bool SetFormat(AnalogFormat* format) override {
    if (!format) return false;
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = uint32_t(format->width);
    f.fmt.pix.height = uint32_t(format->height);
    f.fmt.pix.pixelformat = format->pixel == kPixelRgb32 ? V4L2_PIX_FMT_BGR32 : V4L2_PIX_FMT_YUYV;
    f.fmt.pix.field = V4L2_FIELD_INTERLACED;
    if (!Fail(Xioctl(m_fd, VIDIOC_S_FMT, &f), "VIDIOC_S_FMT")) return false;
    if (f.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV && f.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR32) {
      TraceError("%s: the device offers neither YUYV nor BGR32", m_path.c_str());
      return false;
    }
    format->pixel = f.fmt.pix.pixelformat == V4L2_PIX_FMT_BGR32 ? kPixelRgb32 : kPixelYuy2;
    format->width = int(f.fmt.pix.width);
    format->height = int(f.fmt.pix.height);
    m_bytesPerLine = f.fmt.pix.bytesperline;
    m_bytesPerPixel = format->pixel == kPixelRgb32 ? 4 : 2;
    m_width = format->width;
    m_height = format->height;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = {1, 25};
    (void)Xioctl(m_fd, VIDIOC_S_PARM, &parm);  // drivers with a fixed rate refuse it
    format->framesPerSecond = 25;
    return true;
  }

  // The card's sound comes from its ALSA capture device, which this layer does not open.
  bool HasSound() override { return false; }
  AnalogSoundFormat SoundFormat() override { return {}; }

  bool StartCapture() override {
    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (!Fail(Xioctl(m_fd, VIDIOC_REQBUFS, &req), "VIDIOC_REQBUFS") || req.count == 0)
      return false;
    for (uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      b.index = i;
      if (!Fail(Xioctl(m_fd, VIDIOC_QUERYBUF, &b), "VIDIOC_QUERYBUF")) return Release();
      void* p = ::mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, b.m.offset);
      if (p == MAP_FAILED) return Release();
      m_maps.push_back({p, b.length});
      if (!Fail(Xioctl(m_fd, VIDIOC_QBUF, &b), "VIDIOC_QBUF")) return Release();
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!Fail(Xioctl(m_fd, VIDIOC_STREAMON, &type), "VIDIOC_STREAMON")) return Release();
    m_streaming = true;
    m_firstUs = -1;
    return true;
  }

  void StopCapture() override {
    if (m_streaming) {
      int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      (void)Xioctl(m_fd, VIDIOC_STREAMOFF, &type);
      m_streaming = false;
    }
    Release();
  }

  bool Read(AnalogCaptureUnit* unit, bool* failed) override {
    *failed = false;
    pollfd p{m_fd, POLLIN, 0};
    int r = ::poll(&p, 1, kPollMs);
    if (r == 0 || (r < 0 && errno == EINTR)) return false;
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (r < 0 || Xioctl(m_fd, VIDIOC_DQBUF, &b) < 0) {
      if (errno == EAGAIN) return false;
      TraceError("%s: capture failed (errno %d)", m_path.c_str(), errno);
      *failed = true;
      return false;
    }
    if (b.index >= m_maps.size()) {
      TraceError("%s: the driver returned buffer %u of %zu", m_path.c_str(), b.index,
                 m_maps.size());
      *failed = true;
      return false;
    }
    const auto* data = static_cast<const uint8_t*>(m_maps[b.index].first);
    const size_t mapped = m_maps[b.index].second;
    const size_t row = size_t(m_width) * m_bytesPerPixel;
    unit->kind = AnalogCaptureUnit::Kind::Picture;
    unit->data.assign(row * size_t(m_height), 0);
    // A short buffer leaves the rest of the picture black rather than reading past it.
    for (int y = 0; y < m_height; ++y) {
      const size_t at = size_t(y) * m_bytesPerLine;
      if (at + row > mapped || at + row > b.bytesused) break;
      std::memcpy(unit->data.data() + row * size_t(y), data + at, row);
    }
    int64_t us = int64_t(b.timestamp.tv_sec) * 1000000 + b.timestamp.tv_usec;
    if (m_firstUs < 0) m_firstUs = us;
    unit->timeUs = us - m_firstUs;
    (void)Xioctl(m_fd, VIDIOC_QBUF, &b);
    return true;
  }

 private:
  static uint32_t ToKHz(uint32_t value, uint32_t capability) {
    return (capability & V4L2_TUNER_CAP_LOW) ? value / 16 : uint32_t(uint64_t(value) * 1000 / 16);
  }

  bool Fail(int result, const char* what) {
    if (result == 0) return true;
    TraceError("%s: %s failed (errno %d)", m_path.c_str(), what, errno);
    return false;
  }

  bool Release() {
    for (auto& [p, length] : m_maps) ::munmap(p, length);
    m_maps.clear();
    return false;
  }

  int m_fd;
  std::string m_path;
  uint32_t m_bytesPerLine = 0;
  size_t m_bytesPerPixel = 2;
  int m_width = 0, m_height = 0;
  std::vector<std::pair<void*, size_t>> m_maps;
  bool m_streaming = false;
  int64_t m_firstUs = -1;
};

}  // namespace

std::vector<AnalogDeviceEntry> EnumerateV4l2Devices() {
  std::vector<AnalogDeviceEntry> out;
  for (int n = 0; n < kMaxDevices; ++n) {
    std::string path = "/dev/video" + std::to_string(n);
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    std::string card;
    if (QueryCapture(fd, &card)) {
      AnalogDeviceEntry e;
      e.entry.category = DeviceCategory::VideoInput;
      e.entry.friendlyName = card;
      e.entry.devicePath = path;
      e.entry.hardwareId = path;
      e.hwIndex = uint32_t(out.size());
      out.push_back(std::move(e));
    }
    ::close(fd);
  }
  return out;
}

std::unique_ptr<AnalogDevice> OpenV4l2Device(const std::string& path, int* error) {
  if (path.rfind("/dev/video", 0) != 0) {
    if (error) *error = ENOENT;
    return nullptr;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno;
    return nullptr;
  }
  std::string card;
  if (!QueryCapture(fd, &card)) {
    ::close(fd);
    if (error) *error = ENODEV;
    return nullptr;
  }
  return std::make_unique<V4l2Device>(fd, path);
}

}  // namespace platform
