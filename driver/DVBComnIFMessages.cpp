// The stack's host messages turned into calls of the application's host callbacks. Messages
// come from the module through the stack: every field is checked against the length passed.
#include <string>
#include <vector>

#include "driver/BdaApi.h"
#include "driver/DVBComnIF.h"

namespace {

// The host messages the stack defines (CiDefs.h), and those a host front takes besides.
enum : BYTE { MSG_TEXT = 4, MSG_PROGRAMS = 12, MSG_MODULE_READY = 13, MSG_LSC_DATA_MORE = 51 };
// Passed instead of a slot index with the messages that are reported for no particular slot.
constexpr int kNoSlot = 255;
constexpr uint32_t kKeyMask = 0x3FFFF;

// Byte i of the message, 0 beyond its end.
BYTE At(const BYTE* data, WORD length, size_t i) { return i < length ? data[i] : 0; }

}  // namespace

// Returns 0 for an empty message or a type other than 1, and 1 otherwise, even when the message is
// unknown or has no callback. A raw handler takes every message in place of the decoding below, so
// the video port is not switched from here either.
WORD CDVBComnIF::CI_MessageHandler(BYTE slot1, BYTE type, const BYTE* data, WORD length) {
  if (!data || length == 0) return 0;
  if (m_callbacks.RawMessageHandler) {
    m_callbacks.RawMessageHandler(slot1, type, data, length);
    return 1;
  }
  if (type != 1) return 0;
  const CIHostCallbacks& cb = m_callbacks;
  // The stack counts slots from 1, the host callbacks from 0.
  const int slot = slot1 - 1;
  // Messages of three bytes or fewer give a null payload with length 0, which the callbacks must
  // accept.
  const BYTE* payload = length > 3 ? data + 3 : nullptr;
  const int payloadLength = length > 3 ? length - 3 : 0;
  // Big-endian, with missing bytes read as 0: 0x01, 0x02 gives 258.
  const uint16_t word = static_cast<uint16_t>(At(data, length, 1) << 8 | At(data, length, 2));
  switch (data[0]) {
    case CI_HOST_SLOT_STATUS:
      OnSlotStatus(slot, data, length);
      break;
    case CI_HOST_MENU:
      if (cb.OnDisplayMenu) cb.OnDisplayMenu(cb.OnDisplayMenuCtx, slot, word, payload, payloadLength);
      break;
    case CI_HOST_LIST:
      if (cb.OnDisplayList) cb.OnDisplayList(cb.OnDisplayListCtx, slot, word, payload, payloadLength);
      break;
    case MSG_TEXT:
    case CI_HOST_ENQUIRY: {
      // No terminating zero is added, so the callback has to go by payloadLength.
      const char* text = reinterpret_cast<const char*>(payload);
      if (cb.OnDisplayString) cb.OnDisplayString(cb.OnDisplayStringCtx, slot, text, payloadLength);
      if (data[0] == CI_HOST_ENQUIRY && cb.OnInputRequest)
        cb.OnInputRequest(cb.OnInputRequestCtx, slot, At(data, length, 1), At(data, length, 2),
                          kKeyMask);
      break;
    }
    case CI_HOST_CLOSE_MMI:
      if (cb.OnSwitchOsdOff) cb.OnSwitchOsdOff(cb.OnSwitchOsdOffCtx, slot);
      break;
    case MSG_PROGRAMS:
      if (cb.OnCAStatus) cb.OnCAStatus(cb.OnCAStatusCtx, kNoSlot, MSG_PROGRAMS, word);
      break;
    case MSG_MODULE_READY:
      if (cb.OnCAStatus) cb.OnCAStatus(cb.OnCAStatusCtx, slot, MSG_MODULE_READY, 0);
      break;
    case CI_HOST_CA_PMT_RESULT:
      if (cb.OnCAStatus)
        cb.OnCAStatus(cb.OnCAStatusCtx, kNoSlot, CI_HOST_CA_PMT_RESULT, At(data, length, 1));
      break;
    case CI_HOST_LSC_COMMAND:
      OnLscCommand(slot, data, length);
      break;
    case CI_HOST_LSC_DESCRIPTOR:
      ReportDescriptor(slot, data, length);
      break;
    case CI_HOST_LSC_DATA:
    case MSG_LSC_DATA_MORE: {
      // Byte 1 counts the number byte and the data.
      int n = At(data, length, 1) - 1;
      // A count byte of 0 would give -1. The count is also held to what arrived: 5 in a message of
      // 6 bytes announces 4 data bytes, but only 3 are passed on.
      if (n < 0) n = 0;
      if (n > payloadLength) n = payloadLength;
      if (cb.OnLscData) cb.OnLscData(cb.OnLscDataCtx, slot, At(data, length, 2), payload, n);
      break;
    }
    default:
      break;
  }
  return 1;
}

void CDVBComnIF::OnSlotStatus(int slot, const BYTE* data, WORD length) {
  const BYTE status = At(data, length, 1);
  // The port follows the module even when the host has set no status callback; statuses not named
  // in these two lines leave it as it is.
  if (status == CI_SLOT_MODULE_OK || status == CI_SLOT_CA_OK) SwitchVideoPort(1);
  if (status == CI_SLOT_EMPTY || status == 255) SwitchVideoPort(0);
  if (!m_callbacks.OnSlotStatus) return;
  if (status != CI_SLOT_MODULE_OK && status != CI_SLOT_CA_OK) {
    m_callbacks.OnSlotStatus(m_callbacks.OnSlotStatusCtx, slot, status, nullptr);
    return;
  }
  // Byte 3 counts the CA system ids that follow (big-endian); the module name comes after them.
  size_t count = At(data, length, 3);
  // A count too large for the message is cut to the whole ids it holds: 5 ids need 14 bytes, so a
  // message of 10 bytes keeps 3, and the name is then empty.
  if (4 + 2 * count > length) {
    DrvApiError("CDVBComnIF: slot status with %zu CA system ids in %u bytes", count, length);
    count = length > 4 ? (length - 4) / 2 : 0;
  }
  std::vector<uint16_t> ids(count);
  for (size_t i = 0; i < count; ++i)
    ids[i] = static_cast<uint16_t>(data[4 + 2 * i] << 8 | data[5 + 2 * i]);
  std::string name;
  for (size_t i = 4 + 2 * count; i < length && data[i]; ++i) name.push_back(static_cast<char>(data[i]));
  // The structure points into the local name and ids, so it is valid only during the callback; a
  // host that needs them later must copy them.
  CI_SLOT_CA_INFO info{status, name.c_str(), ids.data(), static_cast<uint16_t>(count)};
  m_callbacks.OnSlotStatus(m_callbacks.OnSlotStatusCtx, slot, status, &info);
}

void CDVBComnIF::OnLscCommand(int slot, const BYTE* data, WORD length) {
  const CIHostCallbacks& cb = m_callbacks;
  switch (At(data, length, 1)) {
    case 1:
      // The descriptor is reported first, so the host has it when it is told to connect.
      ReportDescriptor(slot, data, length);
      if (cb.OnLscConnect) cb.OnLscConnect(cb.OnLscConnectCtx, slot);
      break;
    case 2:
      if (cb.OnLscDisconnect) cb.OnLscDisconnect(cb.OnLscDisconnectCtx, slot);
      break;
    case 3:
      if (cb.OnLscSetParams)
        cb.OnLscSetParams(cb.OnLscSetParamsCtx, slot, At(data, length, 2), At(data, length, 3));
      break;
    case 4:
      if (cb.OnLscEnquireStatus) cb.OnLscEnquireStatus(cb.OnLscEnquireStatusCtx, slot);
      break;
    case 5:
      if (cb.OnLscGetNextBuffer)
        cb.OnLscGetNextBuffer(cb.OnLscGetNextBufferCtx, slot, At(data, length, 2));
      break;
    default:
      break;
  }
}

void CDVBComnIF::ReportDescriptor(int slot, const BYTE* data, WORD length) {
  CI_LSC_DESCRIPTOR descriptor{};
  // The result is not checked: the callback is made for a malformed descriptor too, with zeros in
  // the fields that were not reached.
  ParseConnectionDescriptor(data, length, &descriptor);
  if (m_callbacks.OnLscDescriptor)
    m_callbacks.OnLscDescriptor(m_callbacks.OnLscDescriptorCtx, slot, &descriptor);
}

// From byte 2: the 3-byte tag, an EN 50221 length field, the descriptor type; types 1 and 3
// carry a telephone descriptor (tag 0x57) whose two kept bytes sit further in.
BOOL CDVBComnIF::ParseConnectionDescriptor(const BYTE* data, WORD length,
                                           CI_LSC_DESCRIPTOR* out) {
  size_t pos = 2 + 3;
  if (pos >= length) return FALSE;
  BYTE field = data[pos];
  // A length field below 0x80 is one byte; otherwise its low 7 bits count the bytes that follow.
  // With 0x06 at byte 5 the type is at byte 6, with 0x81 at byte 7. The length itself is not used.
  pos += field < 0x80 ? 1 : 1 + (field & 0x7F);
  if (pos >= length) return FALSE;
  const BYTE type = data[pos];
  out->type = type;
  size_t offset = 1;
  if (type == 1 || type == 3) {
    if (At(data, length, pos + 1) != 0x57) return FALSE;
    // Offsets count from the type byte. With the type at byte 6, the two bytes are 12 and 13 for
    // type 1, 18 and 19 for type 3, and 7 and 8 for other types.
    offset = type == 1 ? 6 : 12;
  }
  // Both bytes must lie inside the message; the type stored above remains even when this fails.
  if (pos + offset + 1 >= length) return FALSE;
  out->bytes[0] = data[pos + offset];
  out->bytes[1] = data[pos + offset + 1];
  return TRUE;
}
