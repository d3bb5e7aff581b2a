/*
 * Builds the SDT of the multiplex in one section, with an entry per service that ServiceEntry
 * appends to a shared writer.
 */
#include "tools/demo/ServiceTables.h"

#include "tools/demo/ByteWriter.h"
#include "platform/ts/SectionWriter.h"

namespace demo {
namespace {

constexpr uint8_t kVersion = 2;
constexpr uint32_t kRunning = 4;

void ServiceEntry(CByteWriter& w, const ServiceDef& service) {
  w.U16(service.serviceId);
  w.U8(0xFC | 0x02 | 0x01);  // EIT schedule and present/following are on air
  // The four bits above the 12-bit length hold the running status and free_CA_mode: 8 for a clear
  // service, 9 for a scrambled one.
  size_t loop = w.BeginLength12(uint8_t(kRunning << 1 | uint32_t(service.scrambled)));
  size_t d = w.BeginDescriptor(0x48);  // service_descriptor
  w.U8(service.serviceType);
  // The length byte has to match the text that follows, or a receiver would misread the name.
  w.U8(uint32_t(service.provider.size()));
  w.Text(service.provider);
  w.U8(uint32_t(service.name.size()));
  w.Text(service.name);
  w.EndDescriptor(d);
  if (service.scrambled) {
    d = w.BeginDescriptor(0x53);  // CA_identifier_descriptor
    w.U16(kCaSystemId);
    w.EndDescriptor(d);
  }
  w.EndLength12(loop);
}

}  // namespace

std::vector<uint8_t> BuildSdt(const MultiplexDef& mux) {
  CByteWriter w;
  w.U16(mux.originalNetworkId);
  w.U8(0xFF);
  for (const ServiceDef& service : mux.services) ServiceEntry(w, service);
  if (!w.Ok()) return {};
  return platform::ts::WriteLongSection({0x42, true, mux.transportStreamId, kVersion, 0, 0}, w.Data());
}

}  // namespace demo
