/*
 * Builds and parses the tag, length and tcid framing of the transport layer without keeping any
 * state; CTrans codes what it sends and decodes what it receives here.
 */
#include "driver/ci/Tpdu.h"

#include "driver/ci/CiLength.h"
#include "foundation/Trace.h"

int CTpdu::TRPT_Code(BYTE tag, BYTE tcid, const BYTE* data, size_t length, BYTE extra,
                     CiBlock& out) {
  size_t start = out.size();
  switch (tag) {
    case T_SB:
      return 0;
    case T_RCV:
    case T_CREATE_T_C:
    case T_C_T_C_REPLY:
    case T_DELETE_T_C:
    case T_D_T_C_REPLY:
    case T_REQUEST_T_C:
      out.insert(out.end(), {tag, 0x01, tcid});
      break;
    case T_NEW_T_C:
    case T_T_C_ERROR:
      out.insert(out.end(), {tag, 0x02, tcid, extra});
      break;
    case T_DATA_LAST:
    case T_DATA_MORE:
      // The length field counts the tcid as well, so the largest payload is 65534 bytes: 65535 + 1
      // reaches 0x10000 and is refused.
      if (length + 1 >= 0x10000) return -1;
      out.push_back(tag);
      CI_CodeLength(length + 1, out);
      out.push_back(tcid);
      if (length) out.insert(out.end(), data, data + length);
      break;
    case T_POLL:
      out.insert(out.end(), {T_DATA_LAST, 0x01, tcid});
      break;
    default:
      TraceErr("TRANSCOD::TRPT_Code : Unknown Tag 0x%x", tag);
      return -1;
  }
  return static_cast<int>(out.size() - start);
}

int CTpdu::TRPT_Decode(const BYTE* data, size_t length, BYTE expectedTcid, TpduView& out) {
  out = TpduView{};
  if (!data || length < 2) return -1;
  size_t n = 0;
  size_t field = 0;
  if (!CI_DecodeLength(data + 1, length - 1, n, field)) return -1;
  // header is the offset of the tcid, where the n counted bytes start. For A0 03 01 11 22, n is 3
  // and field 1, so header is 2, the payload is the two bytes from offset 3, and the result is 5.
  size_t header = 1 + field;
  if (n < 1 || header + n > length) return -1;
  if (data[header] != expectedTcid) return -1;
  out.tag = data[0];
  switch (out.tag) {
    case T_SB:
      if (n < 2) return -1;
      out.dataAvailable = (data[header + 1] & 0x80) != 0;
      break;
    case T_C_T_C_REPLY:
    case T_DELETE_T_C:
    case T_D_T_C_REPLY:
    case T_REQUEST_T_C:
      break;
    case T_DATA_LAST:
    case T_DATA_MORE:
      out.data = data + header + 1;
      out.length = n - 1;
      break;
    default:
      return -1;
  }
  return static_cast<int>(header + n);
}
