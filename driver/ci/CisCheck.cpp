/*
 * Walks the tuple chain of a card's CIS and decides whether it describes a usable DVB module.
 * Check runs the mandatory tests in a fixed order and stops at the first failure, leaving in the
 * result whatever was read until then. CheckConfig has to run before CheckEntries, because
 * configuration entries are compared with the last index it reads. Findings about the interface
 * text, a missing matching entry or the trailer are only traced and do not fail the check. Lookups
 * go through FindTuple, which returns offsets into the one buffer.
 */
#include "driver/ci/CisCheck.h"

#include <cstring>

#include "driver/ci/CiTrace.h"

namespace {
enum : BYTE {
  CISTPL_NOLINK = 0x14,
  CISTPL_VERS_1 = 0x15,
  CISTPL_CONFIG = 0x1A,
  CISTPL_CFTABLE_ENTRY = 0x1B,
  CISTPL_DEVICE_OC = 0x1C,
  CISTPL_DEVICE_OA = 0x1D,
  CISTPL_MANFID = 0x20,
  CISTPL_END = 0xFF,
  CCST_CIF = 0xC0,
  STCE_EV = 0xC0,
  STCE_PD = 0xC1,
};
constexpr BYTE TPCE_IF_VAL = 0x04;
constexpr BYTE TPCE_FS_MASK = 0x0B;
constexpr BYTE TPCE_INTFACE = 0x80;
constexpr BYTE TPCE_DEFAULT = 0x40;
constexpr WORD kMaxCorAddress = 0xFFE;
}  // namespace

void CCisCheck::Error(const char* text) const {
  if (m_error)
    m_error(text);
  else
    TraceErr("%s", text);
}

// A tuple is a tag byte, a link byte and link body bytes, so the walk advances by 2 + link: a link
// of 3 moves it 5 bytes. Tags that do not match are skipped without looking at their bodies.
int CCisCheck::FindTuple(size_t start, size_t end, BYTE tag, bool inBody) const {
  if (end > m_length) end = m_length;
  size_t pos = start;
  while (pos < end) {
    size_t remaining = end - pos;
    // An end marker in the last byte has no link byte behind it. This test must come before the
    // two-byte minimum below, which would turn that marker into a failed search.
    if (tag == CISTPL_END && At(pos) == CISTPL_END && remaining == 1) return static_cast<int>(pos);
    if (remaining < 2) return -1;
    size_t size = 2 + static_cast<size_t>(Link(pos));
    // With 10 bytes remaining, a link of 8 gives size 10: refused in the main chain, where
    // something must still follow, but accepted for a sub-tuple that closes its body.
    if (size > remaining || (size == remaining && !inBody)) return -1;
    if (At(pos) == tag) return static_cast<int>(pos);
    pos += size;
  }
  return -1;
}

bool CCisCheck::Check(CisResult& result) {
  result = CisResult{};
  if (FindTuple(0, m_length, CISTPL_DEVICE_OA) < 0) {
    Error("CISTPL_DEVICE_0A");
    return false;
  }
  if (FindTuple(0, m_length, CISTPL_DEVICE_OC) < 0) {
    Error("CISTPL_DEVICE_0C");
    return false;
  }
  if (!CheckVers1()) return false;
  if (FindTuple(0, m_length, CISTPL_MANFID) < 0) {
    Error("CISTPL_MANFID");
    return false;
  }
  if (!CheckConfig(result)) return false;
  if (!CheckEntries(result)) return false;
  CheckTrailer(result.corValue);
  return true;
}

bool CCisCheck::CheckVers1() {
  int t = FindTuple(0, m_length, CISTPL_VERS_1);
  // The link is tested first so that the two version bytes are known to belong to this tuple and
  // not to the next one.
  if (t < 0 || Link(t) < 2 || At(t + 2) != 5 || At(t + 3) != 0) {
    Error("CISTPL_VERS_1");
    return false;
  }
  return true;
}

bool CCisCheck::CheckConfig(CisResult& result) {
  int t = FindTuple(0, m_length, CISTPL_CONFIG);
  if (t < 0) {
    Error("CISTPL_CONFIG");
    return false;
  }
  size_t body = t + 2;
  size_t end = body + Link(t);
  BYTE sz = At(body);
  // Both sizes are stored minus one: a size byte of 0x01 means two address bytes and one mask
  // byte.
  size_t rasz = sz & 0x03;
  size_t rmsz = (sz >> 2) & 0x0F;
  if (rasz > 1) {
    Error("NBRBYTES");
    return false;
  }
  // size, last index, the address bytes and the first mask byte must lie in the body
  if (body + 3 + rasz >= end) {
    Error("CISTPL_CONFIG");
    return false;
  }
  result.lastIndex = At(body + 1) & 0x3F;
  WORD address = At(body + 2);
  // The address is stored low byte first: 0x00 0x02 gives 0x200.
  if (rasz == 1) address = static_cast<WORD>(address | (At(body + 3) << 8));
  if (address > kMaxCorAddress) {
    Error("MAXADDR");
    return false;
  }
  result.corAddress = address;
  // Bit 0 of the first mask byte tells that the register at the base address itself exists.
  if ((At(body + 3 + rasz) & 0x01) == 0) {
    Error("TPCC_RADR");
    return false;
  }
  // With two address bytes and one mask byte the sub-tuples begin at body + 5. A longer mask may
  // push this to the end of the body or past it, which the callee takes as no sub-tuple.
  CheckConfigInterface(body + 4 + rasz + rmsz, end);
  return true;
}

void CCisCheck::CheckConfigInterface(size_t sub, size_t end) {
  int t = sub < end ? FindTuple(sub, end, CCST_CIF, true) : -1;
  bool ok = t >= 0;
  if (ok && Link(t) != 14) {
    CI_TRACE("unexpected CCST_CIF subtuple length");
    ok = false;
  }
  if (ok && At(t + 2) != 0x41) {
    CI_TRACE("wrong CCST_CIF subtuple CCST_CIF1");
    ok = false;
  }
  if (ok && At(t + 3) != 0x02) {
    CI_TRACE("wrong CCST_CIF subtuple CCST_CIF2");
    ok = false;
  }
  if (ok) {
    size_t s = t + 4;
    // The link of 14 leaves 12 text bytes after the two id bytes, and FindTuple has bounded the
    // tuple, so the comparison stays inside the buffer. DVB_CI_V1.00 passes.
    bool text = std::memcmp(m_cis + s, "DVB_CI_V", 8) == 0 && At(s + 8) >= '0' &&
                At(s + 8) <= '9' && At(s + 9) == '.' && At(s + 10) >= '0' && At(s + 10) <= '9' &&
                At(s + 11) >= '0' && At(s + 11) <= '9';
    if (!text) {
      CI_TRACE("wrong CCST_CIF subtuple STCI_STR");
      ok = false;
    }
  }
  if (!ok) CI_TRACE("WARNING : Control not found or wrong CCST_CIF");
}

// Fails only when the first entry has neither the interface nor the default bit. Without a full
// match, corValue keeps the index of the last DVB entry seen, or 0.
bool CCisCheck::CheckEntries(CisResult& result) {
  m_entrySearch = 0;
  bool first = true;
  int found = 0;
  for (;;) {
    int t = FindTuple(m_entrySearch, m_length, CISTPL_CFTABLE_ENTRY);
    if (t < 0) break;
    // Moved on before the entry is judged, so a rejected entry is not found again.
    m_entrySearch = t + 2 + Link(t);
    if (first && (At(t + 2) & (TPCE_INTFACE | TPCE_DEFAULT)) == 0) {
      Error("Control wrong first CISTPL_CFTABLE_ENTRY tuple ");
      return false;
    }
    first = false;
    BYTE index = 0;
    found = DvbEntry(t, result.lastIndex, index);
    if (found >= 0) result.corValue = index;
    if (found == 1) break;
  }
  if (found != 1) CI_TRACE("not found or wrong CISTPL_CFTABLE_ENTRY");
  return true;
}

// 1: a DVB entry with the last configuration index; 0: another DVB entry; -2: no DVB entry.
int CCisCheck::DvbEntry(size_t tuple, BYTE lastIndex, BYTE& index) {
  size_t body = tuple + 2;
  size_t end = body + Link(tuple);
  BYTE indx = At(body);
  if ((indx & TPCE_INTFACE) == 0) {
    CI_TRACE("TPCE_INTFACE");
    return -2;
  }
  // The index, interface and feature bytes must be followed by at least...
  if (body + 2 >= end) return -2;
  if (At(body + 1) != TPCE_IF_VAL) {
    CI_TRACE(" TPCE_IF must be equal to TPCE_IF_VAL");
    return -2;
  }
  if ((At(body + 2) & TPCE_FS_MASK) == 0) {
    CI_TRACE("TPCE_FS_MASK");
    return -2;
  }
  // The feature fields have variable length, so they must be measured first; the two text
  // sub-tuples are then expected directly behind them, in this order.
  size_t p = body + 2;
  if (!SkipFeatures(p, end)) return -2;
  if (!SubTupleText(p, end, STCE_EV, "DVB_HOST", "STCE_EV", "wrong STCE_EV subtuple")) return -2;
  if (!SubTupleText(p, end, STCE_PD, "DVB_CI_MODULE", "STCE_PD", "wrong STCE_PD subtuple"))
    return -2;
  index = indx & 0x3F;
  if (index != 15) CI_TRACE("DVB entry = %x", index);
  return index == lastIndex ? 1 : 0;
}

// p is at the TPCE_FS byte; moves it past the feature fields. False when they leave the body.
bool CCisCheck::SkipFeatures(size_t& p, size_t end) const {
  BYTE fs = At(p);
  size_t q = p + 1;
  // Skips bytes up to and including the first one with bit 7 clear.
  auto skipExtended = [&] {
    while (q < end && (At(q) & 0x80)) ++q;
    // Steps over the closing byte too. This may put q beyond the end, which the test at the bottom
    // catches.
    ++q;
  };
  BYTE select = At(q++);  // one power description is always there
  // One chain of bytes follows for each set bit: 0x05 followed by two bytes below 0x80 takes three
  // bytes in all.
  for (int bit = 0; bit < 8; ++bit)
    if (select & (1 << bit)) skipExtended();
  if (fs & 0x04) {
    BYTE timing = At(q++);
    if ((timing & 0x03) != 0x03) skipExtended();
    if (((timing >> 2) & 0x07) != 0x07) skipExtended();
  }
  if (fs & 0x08) {
    BYTE io = At(q++);
    if (io & 0x80) {
      BYTE range = At(q++);
      q += ((range >> 4) & 0x03) + ((range >> 6) & 0x03);
    }
  }
  if (fs & 0x10) {
    BYTE irq = At(q++);
    if (irq & 0x10) q += 2;
  }
  if (fs & 0x60) {
    BYTE mem = At(q++);
    size_t lengths = (mem >> 5) & 0x03;
    if (mem & 0x80) lengths *= 2;
    q += ((mem >> 3) & 0x03) + lengths;
  }
  // A single test at the end is enough because At gives 0 outside the buffer. p is written only on
  // success, and may then equal the end.
  if (q > end) return false;
  p = q;
  return true;
}

bool CCisCheck::SubTupleText(size_t& p, size_t end, BYTE tag, const char* text,
                             const char* missing, const char* wrong) const {
  if (p + 2 > end || At(p) != tag || p + 2 + Link(p) > end) {
    CI_TRACE("%s", missing);
    return false;
  }
  // Only the beginning of the body is compared, so a longer text passes, and p still moves over
  // the whole body by its link.
  size_t n = std::strlen(text);
  if (Link(p) < n || std::memcmp(m_cis + p + 2, text, n) != 0) {
    CI_TRACE("%s", wrong);
    return false;
  }
  p += 2 + Link(p);
  return true;
}

void CCisCheck::CheckTrailer(BYTE corValue) {
  int t = FindTuple(0, m_length, CISTPL_NOLINK);
  if (t < 0)
    CI_TRACE("CISTPL_NOLINK");
  else if (Link(t) != 0)
    CI_TRACE("wrong CISTPL_NOLINK tuple");
  if (FindTuple(0, m_length, CISTPL_END) < 0) CI_TRACE("CISTPL_END");
  if (corValue != 15) CI_TRACE("DVB_INDEX");
}
