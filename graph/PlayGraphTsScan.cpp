// Looks into a transport-stream file before it is played through the demultiplexer: the first
// programme of its PAT with the PIDs of its PMT, and the file's length from its PCRs.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "graph/PlayGraph.h"
#include "platform/ts/Packet.h"
#include "platform/ts/Psi.h"
#include "platform/ts/Section.h"
#include "platform/ts/SectionAssembler.h"

namespace ts = platform::ts;

namespace {

// The head holds PAT and PMT a few times over; the tail holds the last PCRs.
constexpr size_t kHeadBytes = 4u << 20;
constexpr size_t kTailBytes = 1u << 20;

std::vector<uint8_t> ReadAt(std::FILE* file, int64_t offset, size_t size) {
  std::vector<uint8_t> bytes(size);
  if (std::fseek(file, long(offset), SEEK_SET) != 0) return {};
  bytes.resize(std::fread(bytes.data(), 1, size, file));
  return bytes;
}

class TableSink : public ts::SectionSink {
 public:
  explicit TableSink(uint8_t tableId) : m_tableId(tableId) {}
  void OnSection(const uint8_t* section, size_t size, bool) override {
    ts::LongSection s;
    if (m_found || !ts::SectionIsValid(section, size) || !ts::ParseLongSection(section, size, &s) ||
        s.tableId != m_tableId || !s.current)
      return;
    m_section = s;
    m_bytes.assign(section, section + size);
    // The payload points into the copy, which stays.
    m_section.payload = m_bytes.data() + (s.payload - section);
    m_found = true;
  }
  bool m_found = false;
  ts::LongSection m_section;

 private:
  uint8_t m_tableId;
  std::vector<uint8_t> m_bytes;
};

// AC-3: a private stream with the AC-3 descriptor, as our recordings and DVB carry it, or the
// stream type of the ATSC systems.
bool IsAc3Stream(const ts::StreamEntry& e) {
  constexpr uint8_t kAc3Descriptor = 0x6A;
  if (e.streamType == 0x81) return true;
  if (e.streamType != 0x06 || !e.infoFits) return false;
  ts::DescriptorLoop descriptors(e.info, e.infoLength);
  ts::Descriptor d;
  while (descriptors.Next(&d))
    if (d.tag == kAc3Descriptor) return true;
  return false;
}

}  // namespace

namespace playgraph {

bool ScanTsFile(const std::string& path, TsProgram* out) {
  if (!out) return false;
  *out = TsProgram{};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) return false;
  const std::vector<uint8_t> head = ReadAt(file.get(), 0, kHeadBytes);
  const size_t start = ts::FindSync(head.data(), head.size());

  std::atomic<uint64_t> errors{0};
  ts::SectionAssembler patAssembler(errors), pmtAssembler(errors);
  TableSink pat(0x00), pmt(0x02);
  int pmtPid = -1;
  int64_t firstPcr = -1;
  uint16_t pcrPid = 0x1FFF;
  for (size_t at = start; at + ts::kPacketSize <= head.size(); at += ts::kPacketSize) {
    const uint8_t* packet = head.data() + at;
    ts::PacketInfo info;
    if (ts::ParsePacket(packet, &info) != ts::PacketParse::Ok) continue;
    if (pmt.m_found) {
      if (info.pid == pcrPid && info.pcr >= 0) {
        firstPcr = info.pcr;
        break;
      }
      continue;
    }
    if (!info.hasPayload) continue;
    const uint8_t* payload = packet + info.payloadOffset;
    const size_t size = ts::kPacketSize - info.payloadOffset;
    if (info.pid == 0 && !pat.m_found) {
      patAssembler.Push(payload, size, info.unitStart, false, pat);
      if (!pat.m_found) continue;
      // The first programme; number 0 names the network PID.
      for (ts::PatEntry e : ts::PatLoop(pat.m_section.payload, pat.m_section.payloadSize))
        if (e.programNumber != 0) {
          out->serviceID = e.programNumber;
          pmtPid = e.pid;
          break;
        }
      if (pmtPid < 0) return false;
    } else if (int(info.pid) == pmtPid) {
      pmtAssembler.Push(payload, size, info.unitStart, false, pmt);
      if (!pmt.m_found) continue;
      if (pmt.m_section.extension != out->serviceID) {
        pmt.m_found = false;
        continue;
      }
      ts::PmtProgram program;
      if (!ts::ReadPmtProgram(pmt.m_section.payload, pmt.m_section.payloadSize, &program))
        return false;
      out->pmtPID = pmtPid;
      pcrPid = program.pcrPid;
      ts::StreamEntry e;
      while (program.streams.Next(&e)) {
        if ((e.streamType == 0x01 || e.streamType == 0x02) && !out->videoPID && !out->h264PID)
          out->videoPID = e.pid;
        else if (e.streamType == 0x1B && !out->videoPID && !out->h264PID)
          out->h264PID = e.pid;
        else if ((e.streamType == 0x03 || e.streamType == 0x04) && !out->audioPID)
          out->audioPID = e.pid;
        else if (IsAc3Stream(e) && !out->ac3PID)
          out->ac3PID = e.pid;
      }
    }
  }
  if (!pmt.m_found) return false;
  if (firstPcr < 0) return true;

  // The last PCR of the programme, searched from the end: in the head when it holds the whole
  // file, else in the tail, read from its first whole packet.
  const std::vector<uint8_t>* tail = &head;
  size_t from = start;
  std::vector<uint8_t> tailBytes;
  if (head.size() == kHeadBytes) {
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return true;
    const int64_t fileSize = std::ftell(file.get());
    const int64_t tailStart = std::max<int64_t>(0, fileSize - int64_t(kTailBytes));
    tailBytes = ReadAt(file.get(), tailStart, kTailBytes);
    tail = &tailBytes;
    from = ts::FindSync(tailBytes.data(), tailBytes.size());
  }
  int64_t lastPcr = -1;
  const size_t packets = from < tail->size() ? (tail->size() - from) / ts::kPacketSize : 0;
  for (size_t i = packets; i-- > 0 && lastPcr < 0;) {
    ts::PacketInfo info;
    if (ts::ParsePacket(tail->data() + from + i * ts::kPacketSize, &info) ==
            ts::PacketParse::Ok &&
        info.pid == pcrPid && info.pcr >= 0)
      lastPcr = info.pcr;
  }
  if (lastPcr < 0) return true;
  int64_t span = lastPcr - firstPcr;
  if (span < 0) span += ts::kPcrWrap;
  out->duration = double(span) / double(ts::kPcrHz);
  return true;
}

}  // namespace playgraph
