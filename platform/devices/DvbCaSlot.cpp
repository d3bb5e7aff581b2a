/*
 * Passes TPDUs between callers and slot 0 of a DVB adapter's CA device, and reports the slot's
 * state as a flag word. The device is opened lazily: Info, Reset, Write and Read each take the
 * lock and then go through Ready, which opens the node on first use and keeps the descriptor until
 * destruction. A lasting answer about the slot is remembered, while a busy or failing device is
 * tried again on the next request.
 */
#include "platform/devices/DvbCaSlot.h"

#include <fcntl.h>
#include <linux/dvb/ca.h>

#include <cerrno>
#include <cstring>

#include "platform/devices/ControlCodes.h"
#include "platform/devices/DeviceBackend_p.h"
#include "platform/trace/Trace.h"

namespace platform {

DvbCaSlot::DvbCaSlot(DvbSystem& system, std::string adapterPath, Check check)
    : m_system(system), m_path(std::move(adapterPath) + "/ca0"), m_check(std::move(check)) {}

DvbCaSlot::~DvbCaSlot() {
  if (m_fd >= 0) m_system.Close(m_fd);
}

// The caller must hold m_lock, since the cached state is changed here without locking. False with
// *failed unset means no usable slot rather than an error; Info depends on that difference to
// answer instead of failing.
bool DvbCaSlot::Ready(bool* failed, bool* held) {
  *failed = false;
  if (held) *held = false;
  if (m_looked) return m_fd >= 0;
  int fd = m_system.Open(m_path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // errno is taken at once, before the trace call below can overwrite it.
    int e = errno;
    if (e == EBUSY) {
      // The kernel lets one program drive the slot; looked for again on the next request (a
      // caller waiting for it asks often, so the hold is traced once).
      if (!m_heldTraced) TraceWarning("DVB %s: ca0 is held by another program", m_path.c_str());
      m_heldTraced = true;
      if (held) *held = true;
      return false;
    }
    // Any other outcome ends the hold, so a later one is traced again.
    m_heldTraced = false;
    if (e != ENOENT) {
      *failed = !m_check(-1, "open ca0");
      return false;
    }
    // A missing node is final for this object: later requests return false without another open.
    // The other open errors leave m_looked unset and are retried.
    m_looked = true;
    TraceInfo("DVB %s: no CA device, no Common Interface", m_path.c_str());
    return false;
  }
  ca_caps caps{};
  // The check runs before Close, while errno still belongs to the ioctl.
  if (!m_check(m_system.Ioctl(fd, CA_GET_CAP, &caps), "CA_GET_CAP")) {
    m_system.Close(fd);
    *failed = true;
    return false;
  }
  m_looked = true;
  if (caps.slot_num < 1 || !(caps.slot_type & CA_CI_LINK)) {
    TraceWarning("DVB %s: %u slot(s) of kind 0x%X, none in link mode: no Common Interface",
                 m_path.c_str(), caps.slot_num, caps.slot_type);
    m_system.Close(fd);
    return false;
  }
  // The descriptor is stored only once link mode is confirmed, so m_fd >= 0 is enough for the
  // other methods to use it.
  m_fd = fd;
  return true;
}

bool DvbCaSlot::Info(std::vector<uint8_t>* reply) {
  std::lock_guard<std::mutex> guard(m_lock);
  bool failed = false, held = false;
  if (!Ready(&failed, &held)) {
    if (failed) return false;
    // No slot is a valid answer of 0; a held one still shows that a slot exists.
    AppendLe32(reply, held ? ctl::kCaLinkSlot | ctl::kCaLinkHeld : 0);
    return true;
  }
  ca_slot_info info{};
  info.num = 0;
  if (!m_check(m_system.Ioctl(m_fd, CA_GET_SLOT_INFO, &info), "CA_GET_SLOT_INFO")) return false;
  uint32_t flags = ctl::kCaLinkSlot;
  if (info.flags & CA_CI_MODULE_PRESENT) flags |= ctl::kCaLinkModulePresent;
  if (info.flags & CA_CI_MODULE_READY) flags |= ctl::kCaLinkModuleReady;
  AppendLe32(reply, flags);
  return true;
}

bool DvbCaSlot::Reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  bool failed = false;
  if (!Ready(&failed)) return false;
  return m_check(m_system.Ioctl(m_fd, CA_RESET, IoctlValue(0)), "CA_RESET");
}

bool DvbCaSlot::Write(const uint8_t* in, uint32_t inSize) {
  std::lock_guard<std::mutex> guard(m_lock);
  bool failed = false;
  if (!Ready(&failed)) return false;
  // A header with no TPDU behind it is refused as well as one that is too long.
  if (inSize <= ctl::kCaLinkHeader || inSize > ctl::kCaLinkHeader + ctl::kCaLinkMaxTpdu) {
    TraceError("DVB %s: a TPDU of %u bytes is not written", m_path.c_str(),
               inSize > ctl::kCaLinkHeader ? unsigned(inSize - ctl::kCaLinkHeader) : 0u);
    return false;
  }
  ssize_t n = m_system.Write(m_fd, in, inSize);
  if (n < 0) return m_check(-1, "write ca0");
  if (size_t(n) != inSize) {
    TraceError("DVB %s: short write, %zd of %u bytes", m_path.c_str(), n, inSize);
    return false;
  }
  return true;
}

bool DvbCaSlot::Read(std::vector<uint8_t>* reply) {
  std::lock_guard<std::mutex> guard(m_lock);
  bool failed = false;
  if (!Ready(&failed)) return false;
  pollfd p{m_fd, POLLIN, 0};
  int ready = m_system.Poll(&p, 1, 0);
  if (ready < 0) return m_check(-1, "poll ca0");
  // An error event also sets revents, so it goes on to the read, which reports it.
  if (ready == 0 || !p.revents) return true;  // nothing waits: an empty answer
  // One byte more than the largest TPDU taken: the kernel cuts a TPDU to the reader's buffer
  // without a word, so a full buffer means one too large.
  std::vector<uint8_t> buffer(ctl::kCaLinkHeader + ctl::kCaLinkMaxTpdu + 1);
  ssize_t n = m_system.Read(m_fd, buffer.data(), buffer.size());
  if (n < 0) {
    // The data can be gone between poll and read; that counts as an empty answer too.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    return m_check(-1, "read ca0");
  }
  if (size_t(n) <= ctl::kCaLinkHeader) {
    TraceError("DVB %s: short read of %zd bytes, no TPDU in it", m_path.c_str(), n);
    return false;
  }
  if (size_t(n) > ctl::kCaLinkHeader + ctl::kCaLinkMaxTpdu) {
    TraceError("DVB %s: a TPDU larger than %zu bytes, refused", m_path.c_str(),
               ctl::kCaLinkMaxTpdu);
    return false;
  }
  reply->assign(buffer.begin(), buffer.begin() + n);
  return true;
}

}  // namespace platform
