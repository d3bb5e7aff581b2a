/*
 * Handles the ca_pmt a host sends: Parse turns its bytes into a VcamCaPmt, which is logged whether
 * valid or not. A query at program level is then answered with a reply and changes nothing; any
 * other command goes to Apply, which updates the descrambled PIDs of that program. Both paths use
 * Ours to compare CA system ids with the configured ones.
 */
#include <algorithm>

#include "platform/ts/Psi.h"
#include "platform/vcam/Cam_p.h"

namespace platform::vcam {
namespace {
namespace ts = platform::ts;

constexpr uint8_t kCaDescriptor = 0x09;
enum : uint8_t { LIST_ONLY = 3, LIST_ADD = 4, LIST_UPDATE = 5 };
enum : uint8_t { CMD_OK = 1, CMD_QUERY = 3, CMD_NOT_SELECTED = 4 };

// Reads a ca_pmt_cmd_id and the CA descriptors of one loop; false when the loop is malformed.
bool ReadLoop(const uint8_t* p, size_t length, uint8_t& cmd, std::vector<uint16_t>& ids) {
  // An empty loop carries no command byte, so cmd stays 0, which matches none of the commands
  // tested below.
  cmd = 0;
  if (length == 0) return true;
  cmd = p[0];
  ts::DescriptorLoop walk(p + 1, length - 1);
  ts::Descriptor d;
  while (walk.Next(&d)) {
    if (d.tag != kCaDescriptor) continue;
    // The CA system id is the first two bytes of the descriptor body, so a shorter one makes the
    // whole loop malformed.
    if (d.length < 2) return false;
    ids.push_back(static_cast<uint16_t>((d.body[0] << 8) | d.body[1]));
  }
  return !walk.Broken() && walk.Remaining() == 0;
}
}  // namespace

bool CamCaPmt::Parse(const uint8_t* b, size_t n, VcamCaPmt& out) const {
  if (n < 6) return false;
  out.listManagement = b[0];
  out.programNumber = static_cast<uint16_t>((b[1] << 8) | b[2]);
  out.version = (b[3] >> 1) & 0x1F;
  size_t pil = ts::ReadLength12(b + 4);
  // The length check comes first, so ReadLoop never runs past the input and n - 6 - pil below
  // cannot wrap.
  if (6 + pil > n || !ReadLoop(b + 6, pil, out.programCmd, out.programCaIds)) return false;
  ts::StreamLoop streams(b + 6 + pil, n - 6 - pil);
  ts::StreamEntry e;
  while (streams.Next(&e)) {
    VcamCaPmt::Stream s;
    s.type = e.streamType;
    s.pid = e.pid;
    if (!e.infoFits || !ReadLoop(e.info, e.infoLength, s.cmd, s.caIds)) return false;
    out.streams.push_back(std::move(s));
  }
  // Bytes left over as an incomplete stream entry fail the parse. On failure, out keeps the fields
  // read so far.
  return !streams.Cut() && out.listManagement <= LIST_UPDATE;
}

bool CamCaPmt::Ours(const std::vector<uint16_t>& ids) const {
  const std::vector<uint16_t>& mine = m_ctx.config.caSystemIds;
  return std::any_of(ids.begin(), ids.end(), [&](uint16_t id) {
    return std::find(mine.begin(), mine.end(), id) != mine.end();
  });
}

// What the module descrambles after this ca_pmt: the streams whose own or inherited CA
// descriptors carry one of its CA system ids under ok_descrambling.
void CamCaPmt::Apply(const VcamCaPmt& pmt) {
  auto& descrambled = m_ctx.log.descrambled;
  if (pmt.listManagement == LIST_ONLY) descrambled.clear();
  std::set<uint16_t> pids;
  for (const VcamCaPmt::Stream& s : pmt.streams) {
    // A stream's own CA descriptors replace the program's together with their command: a stream
    // with its own ids but another command is not selected, even if the program level says ok.
    bool own = !s.caIds.empty();
    bool selected = own ? (s.cmd == CMD_OK && Ours(s.caIds))
                        : (pmt.programCmd == CMD_OK && Ours(pmt.programCaIds));
    if (selected) pids.insert(s.pid);
  }
  // A program without selected streams has its entry removed, not left with an empty set.
  if (pids.empty())
    descrambled.erase(pmt.programNumber);
  else
    descrambled[pmt.programNumber] = std::move(pids);
}

Bytes CamCaPmt::OnCaPmt(const Bytes& apdu, const uint8_t* body, size_t length) {
  VcamCaPmt pmt;
  pmt.apdu = apdu;
  pmt.valid = Parse(body, length, pmt);
  m_ctx.log.caPmts.push_back(pmt);
  if (!pmt.valid) {
    m_ctx.log.Event("error: malformed ca_pmt");
    return {};
  }
  m_ctx.log.Event("ca_pmt " + std::to_string(pmt.programNumber));
  if (pmt.programCmd != CMD_QUERY) {
    Apply(pmt);
    return {};
  }
  // ca_pmt_reply: program_number, version, CA_enable, then each stream's PID and CA_enable
  auto enable = [&](const std::vector<uint16_t>& ids) -> uint8_t {
    // The top bit flags the CA_enable value as present: 0x81 carries 0x01, descrambling possible,
    // and 0xF1 carries 0x71, not possible.
    return Ours(ids) ? 0x81 : 0xF1;
  };
  // Parse has already required at least 6 bytes, so body[1] to body[3] exist; the version byte is
  // echoed as received.
  Bytes reply{body[1], body[2], body[3], enable(pmt.programCaIds)};
  for (const VcamCaPmt::Stream& s : pmt.streams) {
    reply.push_back(static_cast<uint8_t>(0xE0 | (s.pid >> 8)));
    reply.push_back(static_cast<uint8_t>(s.pid & 0xFF));
    reply.push_back(enable(s.caIds.empty() ? pmt.programCaIds : s.caIds));
  }
  return MakeApdu(0x9F8033, reply);
}

}  // namespace platform::vcam
