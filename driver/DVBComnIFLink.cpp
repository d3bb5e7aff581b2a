// The host front on the CA device of a Linux DVB adapter in link mode: the kernel resets the
// module, reads its CIS, negotiates the buffer size and cuts TPDUs into LPDUs of that size, so
// the stack runs without its physical task and its link framing (CI_SetTransportOnly) and the
// host carries whole TPDUs. The slot's state comes from the device: a ready module opens the
// link, a module that is gone or no longer ready closes it.
// A device that answers badly (a module busy past the kernel's wait answers EIO, a read cut
// short, a TPDU too large, any failed system call) is traced and tried again, after a pause
// that grows to a second: a TPDU the device did not take is kept and sent again. When nothing
// has gone right for kCaResetAfterMs the module is reset (CA_RESET) and the link comes up
// afresh as soon as the kernel reports it ready again.
// The kernel gives a module 10 s to answer after a reset; one still busy then leaves the slot
// invalid, which reads as no module, and the kernel does not try it again by itself. So a slot
// that had a module and now reads none is reset again, after a pause that grows to
// kCaRecoverLongestMs, until the module answers. (The kernel cannot tell the host whether the
// module was pulled: a reset of an empty slot does nothing there.)
// A CA device another program holds is waited for: the slot is taken, and its module reset, as
// soon as that program lets it go.
#include <algorithm>

#include "driver/DVBComnIF.h"
#include "driver/IOCTLUsb2.h"
#include "driver/ci/CiLength.h"
#include "foundation/Trace.h"

namespace {

using namespace platform::ctl;

constexpr DWORD kCaSlotCheckMs = 100;
constexpr DWORD kCaFirstPauseMs = 100;
constexpr DWORD kCaLongestPauseMs = 1000;
constexpr DWORD kCaResetAfterMs = 5000;
constexpr DWORD kCaRecoverFirstMs = 1000;
constexpr DWORD kCaRecoverLongestMs = 8000;
constexpr int kCaReadsPerRound = 8;
constexpr size_t kCaQueue = 64;
constexpr BYTE kCaSlot = 0;  // the one slot this host drives

}  // namespace

int CDVBComnIF::OpenCaLink(uint32_t flags) {
  if (!(flags & kCaLinkSlot)) {
    DrvApiError("CDVBComnIF::Open: the adapter has no Common Interface slot");
    return 6;
  }
  std::lock_guard<std::recursive_mutex> stack(m_stackLock);
  m_pCIDriver->CI_SetTransportOnly(true);
  m_caOut.clear();
  m_nCaLinkState = CA_LINK_DOWN;
  m_dwNextSlotCheck = 0;
  m_nCaFailures = 0;
  m_dwCaPause = 0;
  m_bCaModuleSeen = false;
  m_nCaRecoveries = 0;
  m_bCaRecoveryDue = false;
  if (flags & kCaLinkHeld) {
    DrvApiError("CDVBComnIF::Open: the CA device is held by another program; the slot is taken "
                "when it lets go");
    m_nCaLinkState = CA_LINK_HELD;
  } else if (!m_pIOCTLUsb2->CaLinkReset()) {
    // The module starts afresh, as on the cards when the host front first sees it.
    DrvApiError("CDVBComnIF::Open: the CA device does not reset its module");
    return 6;
  }
  if (!m_pCIDriver->CI_InitLib()) {
    DrvApiError("CDVBComnIF::Open: CI_InitLib failed");
    return 6;
  }
  ApplyConfiguration();
  return 0;
}

void CDVBComnIF::ServiceCaLink() {
  if (static_cast<int32_t>(m_dwClock - m_dwNextSlotCheck) >= 0) {
    m_dwNextSlotCheck = m_dwClock + kCaSlotCheckMs;
    if (!CaPaused()) CheckCaSlot();
  }
  if (m_nCaLinkState == CA_LINK_UP && !CaPaused()) ReceiveCaTpdus();
  if (m_nCaFailures && static_cast<int32_t>(m_dwClock - m_dwCaTroubleSince) >=
                           static_cast<int32_t>(kCaResetAfterMs))
    ResetCaSlot();
}

bool CDVBComnIF::CaPaused() const {
  return m_nCaFailures && static_cast<int32_t>(m_dwClock - m_dwCaRetryAt) < 0;
}

void CDVBComnIF::CheckCaSlot() {
  uint32_t flags = 0;
  if (!m_pIOCTLUsb2->CaLinkInfo(&flags)) {
    CaFailure("the slot's state cannot be read");
    return;
  }
  // With no link, a slot whose state can be read is a device that answers.
  if (m_nCaLinkState != CA_LINK_UP) CaSuccess();
  if (flags & kCaLinkHeld) return;
  if (m_nCaLinkState == CA_LINK_HELD) {
    TakeFreedCaSlot();
    return;
  }
  if (flags & kCaLinkModuleReady) {
    if (m_nCaLinkState == CA_LINK_DOWN) CaLinkUp();
    return;
  }
  if (m_nCaLinkState == CA_LINK_UP) CaLinkDown();
  if (flags & kCaLinkModulePresent) {
    // The kernel is bringing the module up.
    m_bCaModuleSeen = true;
    m_bCaRecoveryDue = false;
  } else if (m_bCaModuleSeen) {
    RecoverCaSlot();
  }
}

// The other program has let go: its sessions with the module end with a reset.
void CDVBComnIF::TakeFreedCaSlot() {
  TraceInfo("CDVBComnIF: the CA device is free now; its module is reset");
  if (!m_pIOCTLUsb2->CaLinkReset()) {
    CaFailure("CA_RESET");
    return;
  }
  m_nCaLinkState = CA_LINK_DOWN;
}

// The slot reads no module where one was: the kernel gave it up (or it was pulled). It is reset
// after a pause, and again after each longer pause, until it answers.
void CDVBComnIF::RecoverCaSlot() {
  if (!m_bCaRecoveryDue) {
    const DWORD pause = std::min(kCaRecoverFirstMs << std::min(m_nCaRecoveries, 3),
                                 kCaRecoverLongestMs);
    m_bCaRecoveryDue = true;
    m_dwCaRecoverAt = m_dwClock + pause;
    return;
  }
  if (static_cast<int32_t>(m_dwClock - m_dwCaRecoverAt) < 0) return;
  m_bCaRecoveryDue = false;
  // Traced until the pauses reach their longest; an empty slot is then reset quietly.
  if (m_nCaRecoveries < 4)
    TraceInfo("CDVBComnIF: the slot reads no module where one was; it is reset (%d)",
              m_nCaRecoveries + 1);
  ++m_nCaRecoveries;
  if (!m_pIOCTLUsb2->CaLinkReset()) CaFailure("CA_RESET");
}

// A ready module: the stack starts afresh (as a module reset does on the cards) and creates
// its first transport connection. The kernel does not empty the slot's buffer when it resets
// the module, so what the module said before (to this host, or to the program that held the
// device) is read and dropped first: a module just brought up says nothing unasked.
void CDVBComnIF::CaLinkUp() {
  if (m_nCaRecoveries)
    TraceInfo("CDVBComnIF: the module answers again after %d reset(s)", m_nCaRecoveries);
  m_bCaModuleSeen = true;
  m_nCaRecoveries = 0;
  m_bCaRecoveryDue = false;
  DropStaleCaTpdus();
  std::lock_guard<std::recursive_mutex> stack(m_stackLock);
  m_caOut.clear();
  m_pCIDriver->CI_InitLib();
  ApplyConfiguration();
  m_pCIDriver->CI_TransportLink(kCaSlot, true);
  m_nCaLinkState = CA_LINK_UP;
}

void CDVBComnIF::DropStaleCaTpdus() {
  std::vector<BYTE> buffer(kCaLinkHeader + kCaLinkMaxTpdu);
  int dropped = 0;
  size_t n = 0;
  while (dropped < static_cast<int>(kCaQueue) &&
         m_pIOCTLUsb2->CaLinkRead(buffer.data(), buffer.size(), &n) && n)
    ++dropped;
  if (dropped)
    TraceInfo("CDVBComnIF: %d TPDU(s) from before the module's reset dropped", dropped);
}

void CDVBComnIF::CaLinkDown() {
  std::lock_guard<std::recursive_mutex> stack(m_stackLock);
  m_caOut.clear();
  if (m_nCaLinkState == CA_LINK_UP) m_pCIDriver->CI_TransportLink(kCaSlot, false);
  m_nCaLinkState = CA_LINK_DOWN;
}

// The first failure of a run is traced here (the device layer traces each call's own error);
// the next try waits, twice as long each time up to kCaLongestPauseMs.
void CDVBComnIF::CaFailure(const char* what) {
  if (m_nCaFailures++ == 0) {
    DrvApiError("CDVBComnIF: the CA device failed (%s); trying again", what);
    m_dwCaTroubleSince = m_dwClock;
    m_dwCaPause = kCaFirstPauseMs;
  } else {
    m_dwCaPause = std::min(m_dwCaPause * 2, kCaLongestPauseMs);
  }
  m_dwCaRetryAt = m_dwClock + m_dwCaPause;
}

void CDVBComnIF::CaSuccess() {
  if (!m_nCaFailures) return;
  TraceInfo("CDVBComnIF: the CA device answers again after %d failed call(s)", m_nCaFailures);
  m_nCaFailures = 0;
}

void CDVBComnIF::ResetCaSlot() {
  DrvApiError("CDVBComnIF: the CA device has failed for %u ms (%d calls); the module is reset",
              static_cast<unsigned>(m_dwClock - m_dwCaTroubleSince), m_nCaFailures);
  m_nCaFailures = 0;
  CaLinkDown();
  if (!m_pIOCTLUsb2->CaLinkReset()) CaFailure("CA_RESET");
  // The kernel brings the module up again; the slot's next look opens the link.
  m_dwNextSlotCheck = m_dwClock + kCaSlotCheckMs;
}

void CDVBComnIF::ReceiveCaTpdus() {
  std::vector<BYTE> buffer(kCaLinkHeader + kCaLinkMaxTpdu);
  for (int i = 0; i < kCaReadsPerRound; ++i) {
    size_t n = 0;
    if (!m_pIOCTLUsb2->CaLinkRead(buffer.data(), buffer.size(), &n)) {
      CaFailure("read");
      return;
    }
    if (n == 0) return;
    // The device gives whole TPDUs; one whose length field reaches past the bytes read was cut.
    const BYTE* tpdu = buffer.data() + kCaLinkHeader;
    size_t size = n - kCaLinkHeader;
    size_t length = 0, used = 0;
    if (size < 2 || !CI_DecodeLength(tpdu + 1, size - 1, length, used) ||
        1 + used + length > size) {
      DrvApiError("CDVBComnIF: short read from the CA device: %u bytes of a TPDU",
                  static_cast<unsigned>(size));
      CaFailure("short read");
      return;
    }
    if (buffer[0] != kCaSlot) {
      DrvApiError("CDVBComnIF: a TPDU of slot %u dropped (one slot here)", buffer[0]);
      continue;
    }
    CaSuccess();
    std::lock_guard<std::recursive_mutex> stack(m_stackLock);
    m_pCIDriver->CI_ReceiveTpdu(kCaSlot, buffer[1], tpdu, static_cast<WORD>(size));
  }
}

int CDVBComnIF::TpduWrite(int slot, BYTE tcid, const BYTE* tpdu, WORD length) {
  if (!m_bCaLink || m_nCaLinkState != CA_LINK_UP || !tpdu || !length ||
      length > kCaLinkMaxTpdu || m_caOut.size() >= kCaQueue)
    return -1;
  CiBlock block{static_cast<BYTE>(slot), tcid};
  block.insert(block.end(), tpdu, tpdu + length);
  m_caOut.push_back(std::move(block));
  return length;
}

// Only the worker takes TPDUs off the queue, so the front one stays until it is written.
void CDVBComnIF::SendCaTpdus() {
  while (m_nCaLinkState == CA_LINK_UP && !CaPaused()) {
    CiBlock block;
    {
      std::lock_guard<std::recursive_mutex> stack(m_stackLock);
      if (m_caOut.empty()) return;
      block = m_caOut.front();
    }
    if (!m_pIOCTLUsb2->CaLinkWrite(block[0], block[1], block.data() + kCaLinkHeader,
                                   block.size() - kCaLinkHeader)) {
      CaFailure("write");
      return;
    }
    CaSuccess();
    std::lock_guard<std::recursive_mutex> stack(m_stackLock);
    if (!m_caOut.empty()) m_caOut.pop_front();
  }
}
