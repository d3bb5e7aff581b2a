// The host front on the CA device of a Linux DVB adapter in link mode: the kernel resets the
// module, reads its CIS, negotiates the buffer size and cuts TPDUs into LPDUs of that size, so
// the stack runs without its physical task and its link framing (CI_SetTransportOnly) and the
// host carries whole TPDUs. The slot's state comes from the device: a ready module opens the
// link, a module that is gone or no longer ready closes it. A device that answers badly (a read
// cut short, a TPDU too large, a failed system call) closes the slot with a trace line; it stays
// closed until the module is pulled, so a broken device cannot make the stack start over and
// over.
#include <algorithm>

#include "driver/DVBComnIF.h"
#include "driver/IOCTLUsb2.h"
#include "driver/ci/CiLength.h"
#include "foundation/Trace.h"

namespace {

using namespace platform::ctl;

constexpr DWORD kCaSlotCheckMs = 100;
constexpr DWORD kCaFailedCheckMs = 1000;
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
  // The module starts afresh, as on the cards when the host front first sees it.
  if (!m_pIOCTLUsb2->CaLinkReset()) {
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
  if (m_nCaLinkState == CA_LINK_DEAD) return;
  if (static_cast<int32_t>(m_dwClock - m_dwNextSlotCheck) >= 0) {
    m_dwNextSlotCheck =
        m_dwClock + (m_nCaLinkState == CA_LINK_FAILED ? kCaFailedCheckMs : kCaSlotCheckMs);
    CheckCaSlot();
  }
  if (m_nCaLinkState == CA_LINK_UP) ReceiveCaTpdus();
}

void CDVBComnIF::CheckCaSlot() {
  uint32_t flags = 0;
  if (!m_pIOCTLUsb2->CaLinkInfo(&flags)) {
    if (m_nCaLinkState == CA_LINK_FAILED) {
      DrvApiError("CDVBComnIF: the CA device does not answer; the slot stays closed");
      m_nCaLinkState = CA_LINK_DEAD;
      return;
    }
    CaLinkFailed("the slot's state cannot be read");
    return;
  }
  const bool ready = (flags & kCaLinkModuleReady) != 0;
  switch (m_nCaLinkState) {
    case CA_LINK_DOWN:
      if (ready) CaLinkUp();
      break;
    case CA_LINK_UP:
      if (!ready) CaLinkDown();
      break;
    case CA_LINK_FAILED:
      // Pulled: the next module comes up afresh.
      if (!(flags & kCaLinkModulePresent)) m_nCaLinkState = CA_LINK_DOWN;
      break;
    default:
      break;
  }
}

// A ready module: the stack starts afresh (as a module reset does on the cards) and creates
// its first transport connection.
void CDVBComnIF::CaLinkUp() {
  std::lock_guard<std::recursive_mutex> stack(m_stackLock);
  m_caOut.clear();
  m_pCIDriver->CI_InitLib();
  ApplyConfiguration();
  m_pCIDriver->CI_TransportLink(kCaSlot, true);
  m_nCaLinkState = CA_LINK_UP;
}

void CDVBComnIF::CaLinkDown() {
  std::lock_guard<std::recursive_mutex> stack(m_stackLock);
  m_caOut.clear();
  m_pCIDriver->CI_TransportLink(kCaSlot, false);
  m_nCaLinkState = CA_LINK_DOWN;
}

void CDVBComnIF::CaLinkFailed(const char* what) {
  // A module pulled between two looks at the slot makes its reads and writes fail too.
  uint32_t flags = 0;
  if (m_nCaLinkState == CA_LINK_UP && m_pIOCTLUsb2->CaLinkInfo(&flags) &&
      !(flags & kCaLinkModuleReady)) {
    CaLinkDown();
    return;
  }
  DrvApiError("CDVBComnIF: the CA device failed (%s); the slot is closed", what);
  std::lock_guard<std::recursive_mutex> stack(m_stackLock);
  m_caOut.clear();
  if (m_nCaLinkState == CA_LINK_UP) m_pCIDriver->CI_TransportLink(kCaSlot, false);
  m_nCaLinkState = CA_LINK_FAILED;
  m_dwNextSlotCheck = m_dwClock + kCaFailedCheckMs;
}

void CDVBComnIF::ReceiveCaTpdus() {
  std::vector<BYTE> buffer(kCaLinkHeader + kCaLinkMaxTpdu);
  for (int i = 0; i < kCaReadsPerRound; ++i) {
    size_t n = 0;
    if (!m_pIOCTLUsb2->CaLinkRead(buffer.data(), buffer.size(), &n)) {
      CaLinkFailed("read");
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
      CaLinkFailed("short read");
      return;
    }
    if (buffer[0] != kCaSlot) {
      DrvApiError("CDVBComnIF: a TPDU of slot %u dropped (one slot here)", buffer[0]);
      continue;
    }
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

void CDVBComnIF::SendCaTpdus() {
  std::vector<CiBlock> out;
  {
    std::lock_guard<std::recursive_mutex> stack(m_stackLock);
    out.swap(m_caOut);
  }
  for (const CiBlock& block : out) {
    if (m_nCaLinkState != CA_LINK_UP) return;
    if (!m_pIOCTLUsb2->CaLinkWrite(block[0], block[1], block.data() + kCaLinkHeader,
                                   block.size() - kCaLinkHeader)) {
      CaLinkFailed("write");
      return;
    }
  }
}
