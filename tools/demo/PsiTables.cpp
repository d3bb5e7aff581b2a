/*
 * Builds the PAT, CAT and PMT sections from the multiplex definition. The helpers append single
 * descriptors to a byte writer, and the section framing is left to the platform library. The PAT
 * leads a receiver to the PMT PIDs, and each PMT to the streams and, for scrambled services, to
 * the ECMs.
 */
#include "tools/demo/PsiTables.h"

#include "tools/demo/ByteWriter.h"
#include "platform/ts/SectionWriter.h"

namespace demo {
namespace {

constexpr uint8_t kVersion = 1;

// ca_descriptor: CA system and the PID of its ECMs (PMT) or EMMs (CAT).
void CaDescriptor(CByteWriter& w, uint16_t caPid) {
  size_t d = w.BeginDescriptor(0x09);
  w.U16(kCaSystemId);
  // The top three bits are reserved and sent as ones above the 13-bit PID: 0x0100 becomes 0xE100.
  w.U16(0xE000u | caPid);
  w.EndDescriptor(d);
}

void LanguageDescriptor(CByteWriter& w, const std::string& language) {
  size_t d = w.BeginDescriptor(0x0A);
  w.Text(language);
  w.U8(0x00);  // audio_type undefined: an ordinary track
  w.EndDescriptor(d);
}

// One teletext_descriptor per page: the SI library keeps the entry of single-entry descriptors.
void TeletextDescriptor(CByteWriter& w, const std::string& language, uint8_t type, uint16_t page) {
  size_t d = w.BeginDescriptor(0x56);
  w.Text(language);
  // Type 2 with page 0x888 gives the bytes 0x10 and 0x88.
  w.U8(uint32_t(type) << 3 | ((page >> 8) & 0x07));  // magazine 8 is sent as 0
  w.U8(page & 0xFF);
  w.EndDescriptor(d);
}

void StreamDescriptors(CByteWriter& w, const StreamDef& stream) {
  size_t d = w.BeginDescriptor(0x52);  // stream_identifier_descriptor
  w.U8(stream.componentTag);
  w.EndDescriptor(d);
  switch (stream.kind) {
    case StreamKind::Mpeg2Video:
    case StreamKind::H264Video:
      break;
    case StreamKind::MpegAudio:
      LanguageDescriptor(w, stream.language);
      break;
    case StreamKind::Ac3Audio:
      d = w.BeginDescriptor(0x6A);  // AC-3_descriptor without optional fields
      w.U8(0x00);
      w.EndDescriptor(d);
      LanguageDescriptor(w, stream.language);
      break;
    case StreamKind::Teletext:
      // Type 1 marks the initial page and type 2 a subtitle page, so receivers can offer subtitles
      // without scanning the pages.
      TeletextDescriptor(w, stream.language, 0x01, kTeletextIndexPage);
      TeletextDescriptor(w, stream.language, 0x02, kTeletextSubtitlePage);
      break;
  }
}

}  // namespace

std::vector<uint8_t> BuildPat(const MultiplexDef& mux) {
  std::vector<platform::ts::PatEntry> programs{{0, kNitPid}};  // program 0: the network PID
  for (const ServiceDef& service : mux.services) programs.push_back({service.serviceId, service.pmtPid});
  return platform::ts::WritePat(mux.transportStreamId, kVersion, programs);
}

std::vector<uint8_t> BuildCat(const MultiplexDef& mux) {
  CByteWriter w;
  // The EMM PID has to be set; AddProgramTables skips the CAT when it is 0.
  CaDescriptor(w, mux.emmPid);
  return platform::ts::WriteLongSection({0x01, false, 0xFFFF, kVersion, 0, 0}, w.Data());
}

std::vector<uint8_t> BuildPmt(const ServiceDef& service) {
  CByteWriter programInfo;
  // Placed at program level, the descriptor applies to all streams of the service.
  if (service.scrambled) CaDescriptor(programInfo, service.ecmPid);
  std::vector<platform::ts::PmtStream> streams;
  for (const StreamDef& stream : service.streams) {
    CByteWriter w;
    StreamDescriptors(w, stream);
    // Tested before Take hands the bytes over, so a broken descriptor loop gives no PMT at all.
    if (!w.Ok()) return {};
    streams.push_back({stream.streamType, stream.pid, w.Take()});
  }
  if (!programInfo.Ok()) return {};
  return platform::ts::WritePmt(service.serviceId, kVersion, service.pcrPid, programInfo.Data(),
                                streams);
}

}  // namespace demo
