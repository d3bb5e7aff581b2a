/*
 * Simulates the module side of the interface: attribute memory, the registers and the link layer.
 * Host bytes pass from WriteRegister to WriteData, which completes a unit at the announced size,
 * and ReceiveLpdu joins fragments into a TPDU for m_transport. Answers return through SendTpdu,
 * which queues fragments in m_out until ReadRegister drains them. Registers answer only while
 * Configured() holds, and Restart drops the state of both directions.
 */
#include <algorithm>

#include "platform/vcam/Cam_p.h"

namespace platform::vcam {
namespace {
constexpr size_t kMaxTpdu = 0xFFF0;
}

void CamInterface::Insert() {
  m_inserted = true;
  m_reset = false;
  Restart();
  m_ctx.log.Event("inserted");
}

void CamInterface::Remove() {
  m_inserted = false;
  Restart();
  m_ctx.log.Event("removed");
}

void CamInterface::SetReset(bool on) {
  if (on == m_reset) return;
  m_reset = on;
  // The restart happens when reset is released; while it is held, attribute memory reads 0xFF.
  if (!on) {
    Restart();
    m_ctx.log.Event("reset");
  }
}

// A fresh module: unconfigured, nothing negotiated, no connections.
void CamInterface::Restart() {
  m_configured = false;
  m_cor = 0;
  m_command = 0;
  m_negotiated = 0;
  m_sizeWrite = false;
  m_out.clear();
  m_reading = false;
  m_readPos = 0;
  m_readError = false;
  m_writeSize = 0;
  m_write.clear();
  m_writeError = false;
  m_reassembly.clear();
  m_transport.Reset();
}

uint8_t CamInterface::ReadAttribute(uint16_t address) const {
  if (!m_inserted || m_reset) return 0xFF;
  if (address == VirtualCam::kCorAddress) return m_cor;
  const Bytes& cis = m_ctx.config.cis;
  // CIS bytes sit at even addresses only, so cis[3] is read at address 6; odd addresses and those
  // past the end read 0xFF.
  if (address % 2 == 0 && address / 2u < cis.size()) return cis[address / 2];
  return 0xFF;
}

void CamInterface::WriteAttribute(uint16_t address, uint8_t value) {
  if (!m_inserted || m_reset || address != VirtualCam::kCorAddress) return;
  m_cor = value;
  // The low six bits of the COR select the configuration; a value with another index deconfigures
  // the module.
  m_configured = (value & 0x3F) == VirtualCam::kConfigIndex;
  m_ctx.log.Event("cor " + std::to_string(value));
}

bool CamInterface::OutputReady() const {
  if (m_out.empty()) return false;
  // The signed difference keeps the comparison right when the 32-bit clock wraps. Only the front
  // is tested, so a later unit never overtakes it.
  return static_cast<int32_t>(m_ctx.Now() - m_out.front().ready) >= 0;
}

uint8_t CamInterface::Status() const {
  uint8_t s = 0;
  if (m_reading || OutputReady()) s |= VirtualCam::STA_DA;
  bool busy = m_busyUntil && static_cast<int32_t>(m_ctx.Now() - *m_busyUntil) < 0;
  if (!m_neverFree && !busy) s |= VirtualCam::STA_FR;
  // Set while an announced unit is still short of bytes, or after a byte arrived that no announced
  // size allowed for.
  if (m_writeError || m_write.size() < m_writeSize) s |= VirtualCam::STA_WE;
  if (m_readError || (m_reading && m_readPos > 0)) s |= VirtualCam::STA_RE;
  return s;
}

uint8_t CamInterface::ReadRegister(int reg) {
  if (!Configured()) return 0xFF;
  switch (reg) {
    case VirtualCam::REG_COMSTAT:
      return Status();
    case VirtualCam::REG_SIZE_LOW:
    case VirtualCam::REG_SIZE_HIGH: {
      if (m_sizeOverride)
        return reg == VirtualCam::REG_SIZE_LOW ? (*m_sizeOverride & 0xFF) : (*m_sizeOverride >> 8);
      if (!m_reading && !OutputReady()) return 0;
      if (!m_reading) {
        // Reading the size claims the front unit: DA then stays set until its last byte has been
        // read.
        m_reading = true;
        m_readPos = 0;
      }
      size_t n = m_out.front().bytes.size();
      return reg == VirtualCam::REG_SIZE_LOW ? (n & 0xFF) : (n >> 8);
    }
    case VirtualCam::REG_DATA: {
      if (!m_reading && OutputReady()) {
        m_reading = true;
        m_readPos = 0;
      }
      if (!m_reading) {
        m_readError = true;
        return 0;
      }
      const Bytes& front = m_out.front().bytes;
      // The index is valid because queued units are never empty: SendTpdu writes a two-byte header
      // and InjectLpdu refuses empty input.
      uint8_t v = front[m_readPos++];
      if (m_readPos >= front.size()) {
        m_out.pop_front();
        m_reading = false;
        m_readPos = 0;
      }
      return v;
    }
    default:
      return 0xFF;
  }
}

void CamInterface::WriteRegister(int reg, uint8_t value) {
  if (!Configured()) return;
  switch (reg) {
    case VirtualCam::REG_COMSTAT: Command(value); break;
    case VirtualCam::REG_SIZE_LOW:
      m_writeSize = static_cast<uint16_t>((m_writeSize & 0xFF00) | value);
      // Writing either size half discards a partly written unit and clears the write error. High
      // 0x01 and low 0x02 announce 258 bytes, in either order.
      m_write.clear();
      m_writeError = false;
      break;
    case VirtualCam::REG_SIZE_HIGH:
      m_writeSize = static_cast<uint16_t>((m_writeSize & 0x00FF) | (value << 8));
      m_write.clear();
      m_writeError = false;
      break;
    case VirtualCam::REG_DATA: WriteData(value); break;
    default: break;
  }
}

void CamInterface::Command(uint8_t value) {
  // RS and SR act only on a 0 to 1 change. RS is never remembered, so each write with it set
  // resets again.
  uint8_t rising = static_cast<uint8_t>(value & ~m_command);
  m_command = static_cast<uint8_t>(value & ~VirtualCam::CMD_RS);
  if (rising & VirtualCam::CMD_RS) {
    // An interface reset keeps the configuration, unlike a module reset, so it is saved around
    // Restart. Other bits in the same write are ignored.
    bool configured = m_configured;
    uint8_t cor = m_cor;
    Restart();
    m_configured = configured;
    m_cor = cor;
    m_ctx.log.Event("interface reset");
    return;
  }
  if (rising & VirtualCam::CMD_SR) {
    uint16_t size = m_ctx.config.bufferSize;
    // The buffer size goes to the front of the queue, ahead of waiting LPDUs, and is ready at
    // once.
    m_out.push_front(Output{{static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size & 0xFF)},
                            m_ctx.Now()});
  }
  m_sizeWrite = (value & VirtualCam::CMD_SW) != 0;
}

void CamInterface::WriteData(uint8_t value) {
  if (m_write.size() >= m_writeSize) {
    m_writeError = true;
    return;
  }
  m_write.push_back(value);
  if (m_write.size() < m_writeSize) return;
  Bytes unit = std::move(m_write);
  m_write.clear();
  // A size is good for one unit; further data without a new size sets the write error.
  m_writeSize = 0;
  if (m_sizeWrite) {
    if (unit.size() != 2) {
      m_ctx.log.Event("error: buffer size of " + std::to_string(unit.size()) + " bytes");
      return;
    }
    uint16_t host = static_cast<uint16_t>((unit[0] << 8) | unit[1]);
    // The smaller of both sides' sizes wins: a host offer of 1024 against a configured 256 gives
    // 256.
    m_negotiated = host < m_ctx.config.bufferSize ? host : m_ctx.config.bufferSize;
    m_ctx.log.Event("buffer size " + std::to_string(m_negotiated));
    return;
  }
  ReceiveLpdu(unit);
}

void CamInterface::ReceiveLpdu(const Bytes& lpdu) {
  if (lpdu.size() < 2) {
    m_ctx.log.Event("error: short LPDU");
    return;
  }
  uint8_t tcid = lpdu[0];
  // Fragments are collected per connection id, so those of different connections may interleave.
  Bytes& tpdu = m_reassembly[tcid];
  if (tpdu.size() + lpdu.size() > kMaxTpdu) {
    m_ctx.log.Event("error: TPDU too long");
    m_reassembly.erase(tcid);
    return;
  }
  tpdu.insert(tpdu.end(), lpdu.begin() + 2, lpdu.end());
  // The top bit of the second byte means more fragments follow.
  if (lpdu[1] & 0x80) return;
  Bytes whole = std::move(tpdu);
  // Erased before the hand-over, so the next fragment on this connection starts a new TPDU.
  m_reassembly.erase(tcid);
  m_transport.OnTpdu(tcid, whole);
}

void CamInterface::SendTpdu(uint8_t tcid, const Bytes& tpdu) {
  size_t size = m_negotiated ? m_negotiated : m_ctx.config.bufferSize;
  // Two bytes of each buffer go to the LPDU header; a size of 2 or less still gets 1 byte of room,
  // so the loop below advances.
  size_t room = size > 2 ? size - 2 : 1;
  uint32_t ready = m_ctx.Now() + m_ctx.answerDelay;
  size_t pos = 0;
  // With 14 bytes of room, a 30-byte TPDU becomes 14, 14 and 2, the first two marked as having
  // more. An empty TPDU still sends one bare header.
  do {
    size_t n = std::min(room, tpdu.size() - pos);
    bool more = pos + n < tpdu.size();
    Bytes lpdu{tcid, static_cast<uint8_t>(more ? 0x80 : 0x00)};
    lpdu.insert(lpdu.end(), tpdu.begin() + pos, tpdu.begin() + pos + n);
    m_out.push_back(Output{std::move(lpdu), ready});
    pos += n;
  } while (pos < tpdu.size());
}

void CamInterface::InjectLpdu(Bytes lpdu) {
  if (lpdu.empty()) return;
  m_out.push_back(Output{std::move(lpdu), m_ctx.Now()});
}

}  // namespace platform::vcam
