/*
 * Decodes the notification section in one forward pass: fixed fields, platform loop, then pairs of
 * target and operational loops up to the payload's end. parseTable owns the position, and the
 * descriptor parsers tell it how many bytes they used, so their result must be neither 0 nor more
 * than what is left. Both loops of a pair go through the same descriptor parser into one record,
 * which is how IP addresses meet the service that carries them.
 */
#include "si/IPNotificationTable.h"

#include <algorithm>
#include <cstdio>

#include "foundation/Trace.h"
#include "si/DvbText.h"
#include "si/SiBytes.h"

namespace {

constexpr BYTE kTargetIPSlash = 0x0F;
constexpr BYTE kStreamLocation = 0x13;
constexpr size_t kIPSlashEntry = 5;
constexpr size_t kStreamLocationEntry = 9;

// Applied to platform descriptors only. 0x0B lies between the two ranges and is not accepted.
bool IsINTDescriptorTag(BYTE tag) {
  return (tag >= 0x06 && tag <= 0x0A) || (tag >= 0x0C && tag <= 0x14) || tag == 0x57;
}

}  // namespace

// Both ends are handled apart because shifting a 32-bit value by 32 is undefined. A length of 24
// shifts by 8 and gives 0xFFFFFF00.
DWORD CIPNotificationTable::PrefixMask(BYTE maskLength) {
  if (maskLength == 0) return 0;
  if (maskLength >= 32) return 0xFFFFFFFFu;
  return 0xFFFFFFFFu << (32 - maskLength);
}

std::array<BYTE, 6> CIPNotificationTable::MulticastMAC(DWORD address) {
  return {0x01,
          0x00,
          0x5E,
          BYTE((address >> 16) & 0x7F),
          BYTE((address >> 8) & 0xFF),
          BYTE(address & 0xFF)};
}

void CIPNotificationTable::CIPSlash::Set(DWORD address, BYTE maskLength) {
  m_iAddress = address;
  m_cMaskLength = maskLength;
  const DWORD mask = PrefixMask(maskLength);
  m_cAddressMAC = MulticastMAC(address);
  m_cNetworkMAC = MulticastMAC(address & mask);
  m_cMaskMAC = MulticastMAC(mask);
  char text[21];
  snprintf(text, sizeof(text), "%u.%u.%u.%u", unsigned(address >> 24),
           unsigned((address >> 16) & 0xFF), unsigned((address >> 8) & 0xFF),
           unsigned(address & 0xFF));
  m_szAddress = text;
}

void CIPNotificationTable::parseTable() {
  if (m_pSectionPayload.empty()) {
    TraceMsg("CIPNotificationTable::parseTable() m_pSectionPayload = NULL");
    return;
  }
  const BYTE* data = m_pSectionPayload[0].Data();
  const size_t length = data ? m_pSectionPayload[0].Size() : 0;
  // The six bytes are platform id, processing order and loop length. The test also catches a null
  // payload, and keeps length - p below from wrapping around.
  if (length < 6) {
    TraceMsg("CIPNotificationTable::parseTable() section of %zu bytes", length);
    return;
  }
  m_iPlatformID = (DWORD(data[0]) << 16) | (DWORD(data[1]) << 8) | data[2];
  m_cProcessingOrder = data[3];
  size_t p = 6;
  // The platform loop, cut at the payload's end.
  size_t left = std::min<size_t>(si::ReadLength12(data + 4), length - p);
  while (left > 0) {
    auto record = std::make_unique<CPlatformDescriptor>();
    const size_t used = parsePlatformDescriptor(data + p, left, *record);
    m_arPlatformDescriptors.push_back(std::move(record));
    left -= used;
    p += used;
  }
  // Two bytes are needed to read a loop length; a single trailing byte is ignored.
  while (p + 2 <= length) {
    auto notification = std::make_unique<CIPMACNotificationData>();
    p = parseLoop(data, length, p, *notification);                       // target loop
    // The payload may end after the target loop; the record is kept all the same.
    if (p + 2 <= length) p = parseLoop(data, length, p, *notification);  // operational loop
    m_arNotifications.push_back(std::move(notification));
  }
}

// Returns the bytes consumed, at least 1 and at most `left`.
size_t CIPNotificationTable::parsePlatformDescriptor(const BYTE* d, size_t left,
                                                     CPlatformDescriptor& out) const {
  // Tag, length and three language bytes are read before the descriptor's own length is checked.
  if (left < 5) return left;
  out.m_iDescriptorTag = IsINTDescriptorTag(d[0]) ? d[0] : 0;
  std::copy(d + 2, d + 5, out.m_szLanguageCode);
  const size_t length = d[1];
  // A descriptor cut short keeps its tag and language but gets no text.
  if (left < length + 2) return left;
  // The length includes the language code: 10 leaves 7 bytes of text, and 12 bytes are consumed.
  if (length > 3) out.m_szText = si::DecodeDvbText(d + 5, length - 3);
  return length + 2;
}

// One target or operational loop whose 12-bit length is at p; returns the position after it.
size_t CIPNotificationTable::parseLoop(const BYTE* data, size_t length, size_t p,
                                       CIPMACNotificationData& out) const {
  // The caller has checked that p + 2 <= length, so the subtraction cannot wrap.
  size_t left = std::min<size_t>(si::ReadLength12(data + p), length - p - 2);
  p += 2;
  while (left > 0) {
    const size_t used = parseTargetDescriptor(data + p, left, out);
    left -= used;
    p += used;
  }
  return p;
}

// Returns the bytes consumed, at least 1 and at most `left`.
size_t CIPNotificationTable::parseTargetDescriptor(const BYTE* d, size_t left,
                                                   CIPMACNotificationData& out) const {
  if (left < 2) return left;
  const BYTE tag = d[0];
  const size_t length = d[1];
  const size_t room = left - 2;
  if (tag == kTargetIPSlash) {
    // Counts whole entries that fit both the descriptor and the loop: length 15 with room for 12
    // gives 2.
    const size_t k = std::min(length, room) / kIPSlashEntry;
    for (size_t i = 0; i < k; ++i) {
      const BYTE* e = d + 2 + kIPSlashEntry * i;
      auto slash = std::make_unique<CIPSlash>();
      slash->Set(si::ReadDword(e), e[4]);
      out.m_TargetIPSlash.m_arIPSlash.push_back(std::move(slash));
    }
    return 2 + kIPSlashEntry * k;
  }
  if (tag == kStreamLocation) {
    const size_t k = std::min(length, room) / kStreamLocationEntry;
    for (size_t i = 0; i < k; ++i) {
      const BYTE* e = d + 2 + kStreamLocationEntry * i;
      out.m_wNetworkID = si::ReadWord(e);
      out.m_wOriginalNetworkID = si::ReadWord(e + 2);
      out.m_wTransportStreamID = si::ReadWord(e + 4);
      out.m_wServiceID = si::ReadWord(e + 6);
      out.m_cComponentTag = e[8];
    }
    return 2 + kStreamLocationEntry * k;
  }
  // Other descriptors are stepped over without being decoded.
  return std::min(length + 2, left);
}
