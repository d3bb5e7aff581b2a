// Fuzz entry for the demultiplexer and what sits behind it: arbitrary bytes, fed in chunks
// whose size the first byte chooses, through a demultiplexer with every kind of PID mapping
// into the section source, the program list and plain sinks.
#include <cstddef>
#include <cstdint>

#include "platform/media/Graph.h"
#include "platform/media/PsiParser.h"
#include "platform/media/SectionSource.h"
#include "platform/media/TsDemux.h"

using namespace platform::media;

namespace {

// Touches every byte it gets, so that a read past the data shows under the sanitizers.
class Sink : public Component {
 public:
  Sink() : Component(Guid::FromText("{00000000-0000-0000-0000-00000000F022}"), "Sink") {
    AddPin(std::make_unique<Pin>(*this, "In", PinDirection::Input,
                                 std::vector{MediaType::Anything()}));
  }
  void Receive(Pin&, const Sample& s) override {
    for (size_t i = 0; i < s.size; ++i) m_sum += s.data[i];
  }
  unsigned m_sum = 0;
};

void OnSection(const uint8_t* section, uint32_t length, uintptr_t context) {
  auto* sum = reinterpret_cast<unsigned*>(context);
  for (uint32_t i = 0; i < length; ++i) *sum += section[i];
}

Pin* Output(Graph& g, TsDemux& demux, const char* name, MediaKind kind,
            std::vector<uint32_t> pids, PidMappingType type, Component* to) {
  Pin* pin = nullptr;
  (void)demux.CreateOutputPin(name, MediaType::Of(kind), &pin);
  (void)g.ConnectDirect(*pin, *to->PinAt(PinDirection::Input, 0));
  (void)pin->Query<IPidMap>()->MapPids(pids, type);
  return pin;
}

template <class T>
T* Add(Graph& g, const char* name) {
  auto c = std::make_unique<T>();
  T* raw = c.get();
  (void)g.Add(std::move(c), name);
  return raw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t chunk = 1 + data[0] % 255;  // 1 .. 255 bytes, also far off the packet size
  ++data;
  --size;

  Graph g;
  TsDemux* demux = Add<TsDemux>(g, "Demux");
  SectionSource* si = Add<SectionSource>(g, "Zorb SI");
  PsiParser* psi = Add<PsiParser>(g, "Zorb PSI");
  Output(g, *demux, "PSI", MediaKind::PsiSections, {0x00, 0x11, 0x12, 0x14}, PidMappingType::Psi,
         si);
  Output(g, *demux, "Programs", MediaKind::PsiSections, {0x00}, PidMappingType::Psi, psi);
  Output(g, *demux, "Video", MediaKind::Mpeg2Video, {0x100, 0x101},
         PidMappingType::ElementaryStream, Add<Sink>(g, "es"));
  Output(g, *demux, "TeleTxt", MediaKind::TransportPayload, {0x100, 0x102},
         PidMappingType::TransportPayload, Add<Sink>(g, "payload"));
  Output(g, *demux, "TS", MediaKind::TransportPackets, {0x100, 0x1FFF},
         PidMappingType::TransportPacket, Add<Sink>(g, "packets"));
  unsigned sum = 0;
  (void)si->AddFilter(0x00, 0x00, 0x00);
  (void)si->AddFilter(0x12, 0x4E, 0xF0);
  (void)si->AddFilter(0x14, 0x70, 0xF0);
  (void)si->SetSectionCallback(&OnSection, reinterpret_cast<uintptr_t>(&sum));
  (void)g.Run();
  for (size_t off = 0; off < size; off += chunk) {
    Sample s;
    s.data = data + off;
    s.size = size - off < chunk ? size - off : chunk;
    demux->Input()->Receive(s);
  }
  (void)g.Stop();
  (void)psi->GetPrograms();
  return 0;
}
