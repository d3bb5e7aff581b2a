// The rig's screen: the programs draw onto Qt's VNC platform, a screen of its own that composes
// their windows as a display does (stacking, full screen), and the rig looks at it and types on
// it from outside through the remote-framebuffer protocol, as a viewer would. Or they run on an
// X display of their own (Xvfb), where the pictures go into the video windows through the
// media framework's window sinks as on a desktop, and the rig reads the display with ffmpeg.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <QImage>
#include <QString>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/whole/ProgramRig.h"

namespace whole {
namespace {

// A connection to the program's screen; every read has a deadline, so a program that stops
// answering ends the grab instead of the test.
class ScreenLink {
 public:
  explicit ScreenLink(int port) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~ScreenLink() {
    if (m_fd >= 0) close(m_fd);
  }
  ScreenLink(const ScreenLink&) = delete;
  ScreenLink& operator=(const ScreenLink&) = delete;

  // Handshake without a password; the screen's size in width and height.
  bool Open(int& width, int& height) {
    char version[12];
    if (!Read(version, sizeof version) || std::memcmp(version, "RFB 003.", 8) != 0) return false;
    const int minor = std::atoi(std::string(version + 8, 3).c_str());
    const char* answer = minor >= 8 ? "RFB 003.008\n" : minor == 7 ? "RFB 003.007\n"
                                                                   : "RFB 003.003\n";
    if (!Write(answer, 12)) return false;
    if (minor < 7) {
      uint32_t type = 0;
      if (!ReadU32(type) || type != 1) return false;
    } else {
      uint8_t count = 0;
      if (!Read(&count, 1) || count == 0) return false;
      std::vector<uint8_t> types(count);
      if (!Read(types.data(), count)) return false;
      bool none = false;
      for (uint8_t type : types) none = none || type == 1;
      const uint8_t chosen = 1;
      if (!none || !Write(&chosen, 1)) return false;
      uint32_t result = 0;
      if (minor >= 8 && (!ReadU32(result) || result != 0)) return false;
    }
    const uint8_t shared = 1;
    if (!Write(&shared, 1)) return false;
    uint8_t init[24];
    if (!Read(init, sizeof init)) return false;
    width = init[0] << 8 | init[1];
    height = init[2] << 8 | init[3];
    const uint32_t nameLength = uint32_t(init[20]) << 24 | init[21] << 16 | init[22] << 8 | init[23];
    std::vector<char> name(nameLength);
    if (nameLength > 4096 || !Read(name.data(), nameLength)) return false;
    // 32 bits a pixel, little-endian, 8 bits of red, green and blue: QImage's RGB32.
    const uint8_t format[20] = {0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0};
    const uint8_t encodings[8] = {2, 0, 0, 1, 0, 0, 0, 0};  // raw only
    return Write(format, sizeof format) && Write(encodings, sizeof encodings);
  }

  // The whole screen as it is now.
  bool Frame(int width, int height, QImage& image) {
    const uint8_t request[10] = {3, 0, 0, 0, 0, 0, uint8_t(width >> 8), uint8_t(width),
                                 uint8_t(height >> 8), uint8_t(height)};
    if (!Write(request, sizeof request)) return false;
    image = QImage(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (;;) {
      uint8_t type = 0;
      if (!Read(&type, 1)) return false;
      if (type == 2) continue;  // bell
      if (type == 3) {          // cut text
        uint8_t head[7];
        if (!Read(head, sizeof head)) return false;
        const uint32_t length = uint32_t(head[3]) << 24 | head[4] << 16 | head[5] << 8 | head[6];
        std::vector<char> text(length);
        if (length > (1u << 20) || !Read(text.data(), length)) return false;
        continue;
      }
      if (type != 0) return false;
      uint8_t head[3];
      if (!Read(head, sizeof head)) return false;
      const int rects = head[1] << 8 | head[2];
      for (int i = 0; i < rects; ++i) {
        uint8_t rect[12];
        if (!Read(rect, sizeof rect)) return false;
        const int x = rect[0] << 8 | rect[1], y = rect[2] << 8 | rect[3];
        const int w = rect[4] << 8 | rect[5], h = rect[6] << 8 | rect[7];
        if (rect[8] | rect[9] | rect[10] | rect[11]) return false;  // only raw was asked for
        if (x + w > width || y + h > height) return false;
        for (int row = 0; row < h; ++row)
          if (!Read(image.scanLine(y + row) + 4 * x, size_t(4) * w)) return false;
      }
      return true;
    }
  }

  bool Key(uint32_t keysym, bool down) {
    const uint8_t event[8] = {4, uint8_t(down), 0, 0, uint8_t(keysym >> 24),
                              uint8_t(keysym >> 16), uint8_t(keysym >> 8), uint8_t(keysym)};
    return Write(event, sizeof event);
  }

  bool ok() const { return m_fd >= 0; }

 private:
  bool Read(void* data, size_t size) {
    auto* at = static_cast<uint8_t*>(data);
    while (size > 0) {
      pollfd wait{m_fd, POLLIN, 0};
      if (poll(&wait, 1, 20000) != 1) return false;
      const ssize_t got = recv(m_fd, at, size, 0);
      if (got <= 0) return false;
      at += got;
      size -= size_t(got);
    }
    return true;
  }
  bool ReadU32(uint32_t& value) {
    uint8_t bytes[4];
    if (!Read(bytes, 4)) return false;
    value = uint32_t(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    return true;
  }
  bool Write(const void* data, size_t size) {
    return send(m_fd, data, size, MSG_NOSIGNAL) == ssize_t(size);
  }

  int m_fd = -1;
};

// A port no one listens on now, for the next program's screen.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

}  // namespace

void ProgramRig::UseScreen(int width, int height) {
  m_screenPort = FreePort();
  SetEnvironment("QT_QPA_PLATFORM", "vnc:size=" + std::to_string(width) + "x" +
                                        std::to_string(height) +
                                        ":port=" + std::to_string(m_screenPort));
}

namespace {

// The process named in an X server's lock file still runs (or the file cannot be read).
bool LockHolderLives(const std::string& lock) {
  FILE* file = std::fopen(lock.c_str(), "r");
  if (!file) return true;
  long pid = 0;
  const bool read = std::fscanf(file, "%ld", &pid) == 1;
  std::fclose(file);
  if (!read || pid <= 0) return true;
  return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

bool ProgramRig::UseDisplay(int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // A display number no one uses; another test process may take it first, so a few are tried.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int number = 200 + int((getpid() * 7 + attempt * 13) % 700);
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    struct stat info {};
    // A server killed at a rig's end leaves its lock and socket behind; the X server takes over
    // a lock whose process is gone, so only a live one makes the number taken.
    if (stat(lock.c_str(), &info) == 0 ? LockHolderLives(lock) : stat(socket.c_str(), &info) == 0)
      continue;
    // What a dead server left goes first: its socket would pass for the new server's at once.
    (void)unlink(lock.c_str());
    (void)unlink(socket.c_str());
    // Under the root, so that the rig's end takes it down with the programs.
    const pid_t server = Spawn("/usr/bin/Xvfb",
                               {":" + std::to_string(number), "-screen", "0", size + "x24",
                                "-nolisten", "tcp"},
                               m_base);
    if (server <= 0) return false;
    bool running = true;
    const bool ready = WaitUntil([&] {
      running = waitpid(server, nullptr, WNOHANG) == 0;
      return !running || stat(socket.c_str(), &info) == 0;
    }, 30);
    if (!ready || !running) {
      std::fprintf(stderr, "rig: the X server of display %d %s\n", number,
                   running ? "made no socket in 30 s" : "ended at its start");
      if (running) kill(server, SIGKILL);
      continue;
    }
    m_display = ":" + std::to_string(number);
    m_displaySize = size;
    SetEnvironment("DISPLAY", m_display);
    SetEnvironment("QT_QPA_PLATFORM", "xcb");
    return StartWindowManager();
  }
  return false;
}

bool ProgramRig::StartWindowManager() {
  // A desktop's window manager: it frames, stacks and focuses the windows and moves them in and
  // out of full screen, which a bare X server leaves to the programs.
  const pid_t manager = Spawn("/usr/bin/openbox", {"--sm-disable"}, m_base);
  if (manager <= 0) return false;
  // Ready once it names itself on the root window.
  bool running = true;
  std::string answer;
  const bool ready = WaitUntil([&] {
    running = waitpid(manager, nullptr, WNOHANG) == 0;
    return running &&
           RunTool({"env", "DISPLAY=" + m_display, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"},
                   &answer) == 0 &&
           answer.find("window id") != std::string::npos;
  }, 30);
  if (!ready)
    std::fprintf(stderr, "rig: the window manager on %s %s (last answer: %s)\n",
                 m_display.c_str(), running ? "did not name itself in 30 s" : "ended",
                 answer.c_str());
  return ready;
}

bool ProgramRig::UseSoundSink() {
  // A sound server of the rig's own whose only output is a null sink: what the programs play
  // reaches its monitor, where SoundLevel listens.
  const std::string folder = m_base + "/sound";
  std::filesystem::create_directories(folder);
  const std::string socket = folder + "/native";
  const pid_t server = Spawn("/usr/bin/pulseaudio",
                             {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                              "--disallow-exit", "-L", "module-null-sink sink_name=rig",
                              "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket},
                             folder);
  if (server <= 0) return false;
  SetEnvironment("PULSE_SERVER", "unix:" + socket);
  m_soundServer = "unix:" + socket;
  return WaitUntil([&] {
    std::string ignored;
    return waitpid(server, nullptr, WNOHANG) == 0 &&
           RunTool({"env", "PULSE_SERVER=" + m_soundServer, "pactl", "info"}, &ignored) == 0;
  }, 30);
}

double ProgramRig::SoundLevel(double seconds) const {
  if (m_soundServer.empty()) return -1;
  std::string samples;
  // The span's samples counted from the recorder's start, which a busy machine delays: the
  // recorder ends once that many bytes have come (the bound is for a sound server that hangs).
  const long bytes = long(seconds * 48000) * 2;
  char bound[32];
  std::snprintf(bound, sizeof bound, "%.2f", seconds + 20);
  (void)RunTool({"env", "PULSE_SERVER=" + m_soundServer, "timeout", bound, "sh", "-c",
                 "parec -d rig.monitor --format=s16le --rate=48000 --channels=1 --raw "
                 "--latency-msec=50 | head -c " + std::to_string(bytes)},
                &samples);
  const size_t count = samples.size() / 2;
  if (count == 0) return -1;
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const auto low = uint8_t(samples[2 * i]), high = uint8_t(samples[2 * i + 1]);
    const double value = int16_t(uint16_t(low | high << 8));
    sum += value * value;
  }
  return std::sqrt(sum / double(count));
}

QImage ProgramRig::GrabScreen() const {
  QImage image;
  if (!m_display.empty()) {
    const std::string file = m_base + "/display.png";
    std::string ignored;
    if (RunTool({"ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-video_size", m_displaySize,
                 "-i", m_display, "-frames:v", "1", file},
                &ignored) != 0)
      return image;
    (void)image.load(QString::fromStdString(file));
    return image;
  }
  if (m_screenPort == 0) return image;
  ScreenLink link(m_screenPort);
  int width = 0, height = 0;
  if (!link.ok() || !link.Open(width, height) || !link.Frame(width, height, image))
    return QImage();
  return image;
}

bool ProgramRig::TypeKeys(const std::vector<uint32_t>& keysyms) const {
  if (!m_display.empty()) {
    std::vector<std::string> args = {"env", "DISPLAY=" + m_display, "xdotool", "key"};
    for (uint32_t keysym : keysyms) {
      char name[16];
      std::snprintf(name, sizeof name, "0x%x", keysym);
      args.push_back(name);
    }
    std::string ignored;
    return RunTool(args, &ignored) == 0;
  }
  if (m_screenPort == 0) return false;
  ScreenLink link(m_screenPort);
  int width = 0, height = 0;
  if (!link.ok() || !link.Open(width, height)) return false;
  for (uint32_t keysym : keysyms)
    if (!link.Key(keysym, true) || !link.Key(keysym, false)) return false;
  return true;
}

bool ProgramRig::DoubleClickAt(int x, int y) const {
  if (m_display.empty()) return false;
  std::string ignored;
  return RunTool({"env", "DISPLAY=" + m_display, "xdotool", "mousemove", std::to_string(x),
                  std::to_string(y), "click", "--repeat", "2", "--delay", "80", "1"},
                 &ignored) == 0;
}

bool ProgramRig::WindowShown(const std::string& title) const {
  if (m_display.empty()) return false;
  std::string ids;
  return RunTool({"env", "DISPLAY=" + m_display, "xdotool", "search", "--onlyvisible", "--name",
                  "^" + title + "$"},
                 &ids) == 0 &&
         !ids.empty();
}

std::string ProgramRig::FocusedWindow() const {
  if (m_display.empty()) return {};
  std::string name;
  if (RunTool({"env", "DISPLAY=" + m_display, "xdotool", "getwindowfocus", "getwindowname"},
              &name) != 0)
    return {};
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

}  // namespace whole
