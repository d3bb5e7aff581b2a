/*
 * Delivers the video and audio of one chosen service from a transport stream, using a private
 * inner graph. Input samples go to an inner TsDemux, which feeds a PsiParser and two relays; the
 * relays hand their samples to the outer pin of the same name. SelectService stores the request in
 * m_wanted, and ApplyLocked turns it into PID mappings and m_selection. PIDs given as -1 stay open
 * until Receive finds the program's PMT. m_lock guards the request and the selection, not the
 * delivery of samples.
 */
#include "platform/media/CyberDemux.h"

#include <functional>

#include "platform/media/ClassIds.h"
#include "platform/media/Graph.h"
#include "platform/media/PsiParser.h"
#include "platform/media/TsDemux.h"

namespace platform::media {

namespace {

// Hands what reaches its input to a function: the end of the inner graph.
class Relay : public Component {
 public:
  explicit Relay(std::function<void(const Sample&)> forward)
      : Component(Guid{}, "Relay"), m_forward(std::move(forward)) {
    m_input = AddPin(std::make_unique<Pin>(*this, "In", PinDirection::Input,
                                           std::vector{MediaType::Anything()}));
  }
  Pin* Input() const { return m_input; }
  void Receive(Pin&, const Sample& sample) override { m_forward(sample); }
  // Nothing to do: CyberDemux announces the end on its outer outputs itself.
  void EndOfStream(Pin&) override {}

 private:
  Pin* m_input;
  std::function<void(const Sample&)> m_forward;
};

// Any kind other than H264Video, including Any, falls to the second line. An H264Video output thus
// never takes a stream of type 0x02, nor an Mpeg2Video output one of type 0x1B.
bool IsVideoType(MediaKind kind, uint8_t streamType) {
  if (kind == MediaKind::H264Video) return streamType == 0x1B;
  return streamType == 0x01 || streamType == 0x02;
}

bool IsAudioType(MediaKind kind, uint8_t streamType) {
  if (kind == MediaKind::Ac3Audio) return streamType == 0x81;
  return streamType == 0x03 || streamType == 0x04;
}

// -1 asks for the PID from the PMT and 0 maps nothing. The upper limit is the largest 13-bit PID,
// 8191.
bool ValidPidOrAuto(int32_t pid) { return pid >= -1 && pid <= 0x1FFF; }

}  // namespace

// The graph owns the components; the pointers beside it are shortcuts into it and end with it.
struct CyberDemux::Inner {
  Graph graph;
  TsDemux* demux = nullptr;
  PsiParser* psi = nullptr;
  IPidMap* video = nullptr;
  IPidMap* audio = nullptr;
};

CyberDemux::CyberDemux(const Guid& classId)
    : Component(classId, names::CyberDemux), m_inner(std::make_unique<Inner>()) {
  m_input = AddPin(std::make_unique<Pin>(
      *this, "Input", PinDirection::Input,
      std::vector{MediaType::Of(MediaKind::TransportPackets),
                  MediaType::AnyOf(MediaMajor::Stream)}));
  AddPin(std::make_unique<Pin>(*this, "Video", PinDirection::Output,
                               std::vector{MediaType::Of(MediaKind::Mpeg2Video)}));
  AddPin(std::make_unique<Pin>(*this, "Audio", PinDirection::Output,
                               std::vector{MediaType::Of(MediaKind::MpegAudio)}));
  Inner& in = *m_inner;
  auto demux = std::make_unique<TsDemux>();
  auto psi = std::make_unique<PsiParser>();
  // The addresses must be taken before the moves below, which leave the local pointers null.
  in.demux = demux.get();
  in.psi = psi.get();
  (void)in.graph.Add(std::move(demux), "Demux");
  (void)in.graph.Add(std::move(psi), "PSI");
  Pin* sections = nullptr;
  (void)in.demux->CreateOutputPin("PSI", MediaType::Of(MediaKind::PsiSections), &sections);
  (void)in.graph.ConnectDirect(*sections, *in.psi->Input());
  // One name ties three things together: the demux output, its relay and the outer pin that
  // Forward looks up. The closure keeps the pointer, which is fine for literals. The first letter
  // decides which PID map is stored.
  for (const char* name : {"Video", "Audio"}) {
    Pin* pin = nullptr;
    (void)in.demux->CreateOutputPin(name, MediaType::Anything(), &pin);
    Component* relay = nullptr;
    (void)in.graph.Add(std::make_unique<Relay>([this, name](const Sample& s) { Forward(name, s); }),
                       name, &relay);
    (void)in.graph.ConnectDirect(*pin, *static_cast<Relay*>(relay)->Input());
    (name[0] == 'V' ? in.video : in.audio) = pin->Query<IPidMap>();
  }
}

// Defined here because destroying m_inner needs the complete Inner. Members go before the base
// class, so the relays are gone before the outer pins they forward to.
CyberDemux::~CyberDemux() = default;

// The pin is looked up for each sample, so an output deleted and created again under its old name
// receives data again. Without such a pin the sample is dropped.
void CyberDemux::Forward(const char* name, const Sample& sample) {
  if (Pin* out = FindPin(name); out && out->Direction() == PinDirection::Output)
    out->Deliver(sample);
}

Result CyberDemux::ResetDemux() {
  std::lock_guard<std::mutex> guard(m_lock);
  // Program number 0 makes ApplyLocked unmap both streams and stop there.
  m_wanted = CyberServicePids{0, 0, 0, 0};
  m_inner->psi->ResetPrograms();
  ApplyLocked();
  return Result::Ok;
}

Result CyberDemux::SelectService(const CyberServicePids& pids) {
  // Refused values leave the running selection untouched, since the checks come before any change.
  if (pids.programNumber < 0 || pids.programNumber > 0xFFFF || !ValidPidOrAuto(pids.pmtPid) ||
      !ValidPidOrAuto(pids.videoPid) || !ValidPidOrAuto(pids.audioPid))
    return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_lock);
  m_wanted = pids;
  ApplyLocked();
  return Result::Ok;
}

CyberServicePids CyberDemux::GetSelection() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_selection;
}

// Call with m_lock held. Old mappings go first, so that PIDs of the previous service do not stay
// beside the new ones. With videoPid 0x100 and audioPid -1, video is mapped at once and audio
// waits for the PMT.
void CyberDemux::ApplyLocked() {
  Inner& in = *m_inner;
  (void)in.video->UnmapAll();
  (void)in.audio->UnmapAll();
  m_selection = m_wanted;
  if (m_wanted.programNumber == 0) {
    m_selection = CyberServicePids{0, 0, 0, 0};
    m_pending = false;
    return;
  }
  if (m_selection.videoPid > 0)
    (void)in.video->MapPid(uint32_t(m_selection.videoPid), PidMappingType::ElementaryStream);
  if (m_selection.audioPid > 0)
    (void)in.audio->MapPid(uint32_t(m_selection.audioPid), PidMappingType::ElementaryStream);
  // An open pmtPid alone also sets this, although the streams are mapped by then; the PMT just
  // completes what GetSelection reports.
  m_pending = m_selection.videoPid < 0 || m_selection.audioPid < 0 || m_selection.pmtPid < 0;
  // The PMT may have been seen already. If not, m_pending stays set and Receive tries again after
  // later samples.
  if (m_pending) ResolveFromPmt();
}

// With the lock held: takes the PIDs still wanted from the program's PMT, once it is known.
void CyberDemux::ResolveFromPmt() {
  Inner& in = *m_inner;
  for (const ProgramInfo& program : in.psi->GetPrograms()) {
    if (program.programNumber != m_selection.programNumber || !program.hasPmt) continue;
    Pin* videoPin = FindPin("Video");
    Pin* audioPin = FindPin("Audio");
    // The outer pin's first type decides which stream suits it. The list must not be empty; the
    // pins made here have one type. A deleted pin counts as Any.
    MediaKind videoKind = videoPin ? videoPin->MediaTypes().front().kind : MediaKind::Any;
    MediaKind audioKind = audioPin ? audioPin->MediaTypes().front().kind : MediaKind::Any;
    // Takes the first match in the program's list, or 0. With type 0x1B on PID 0x200 and type 0x03
    // on PID 0x201, the default outputs get video 0 and audio 0x201.
    auto pick = [&](auto matches) {
      for (const ProgramStreamInfo& s : program.streams)
        if (matches(s.streamType)) return int32_t(s.pid);
      return int32_t(0);
    };
    if (m_selection.pmtPid < 0) m_selection.pmtPid = program.pmtPid;
    if (m_selection.videoPid < 0) {
      m_selection.videoPid = pick([&](uint8_t t) { return IsVideoType(videoKind, t); });
      if (m_selection.videoPid > 0)
        (void)in.video->MapPid(uint32_t(m_selection.videoPid), PidMappingType::ElementaryStream);
    }
    if (m_selection.audioPid < 0) {
      m_selection.audioPid = pick([&](uint8_t t) { return IsAudioType(audioKind, t); });
      if (m_selection.audioPid > 0)
        (void)in.audio->MapPid(uint32_t(m_selection.audioPid), PidMappingType::ElementaryStream);
    }
    // Settled even where nothing matched: a 0 stays until the next SelectService or ResetDemux,
    // whatever later PMTs hold.
    m_pending = false;
    return;
  }
}

// Forward is called with the names Video and Audio, so outputs of these names are the ones that
// receive samples. Names of input pins count as taken too.
Result CyberDemux::CreateOutputPin(const std::string& name, const MediaType& type, Pin** pin) {
  if (pin) *pin = nullptr;
  if (name.empty()) return Result::InvalidArg;
  if (State() != GraphState::Stopped) return Result::WrongState;
  if (FindPin(name)) return Result::AlreadyExists;
  Pin* created =
      AddPin(std::make_unique<Pin>(*this, name, PinDirection::Output, std::vector{type}));
  if (pin) *pin = created;
  return Result::Ok;
}

Result CyberDemux::DeleteOutputPin(const std::string& name) {
  if (State() != GraphState::Stopped) return Result::WrongState;
  Pin* pin = FindPin(name);
  if (!pin || pin->Direction() != PinDirection::Output) return Result::NotFound;
  // RemovePin refuses a connected pin, so the connection is broken first. Without an owner graph
  // that is not possible and the caller gets AlreadyConnected.
  if (pin->IsConnected() && OwnerGraph()) (void)OwnerGraph()->Disconnect(*pin);
  return RemovePin(name);
}

// A new type does not resolve the PIDs again; it counts from the next time they are taken from the
// PMT. Set it before SelectService.
Result CyberDemux::SetOutputPinMediaType(const std::string& name, const MediaType& type) {
  if (State() != GraphState::Stopped) return Result::WrongState;
  Pin* pin = FindPin(name);
  if (!pin || pin->Direction() != PinDirection::Output) return Result::NotFound;
  if (pin->IsConnected()) return Result::AlreadyConnected;
  pin->SetMediaTypes({type});
  return Result::Ok;
}

DemuxStatistics CyberDemux::GetStatistics() const { return m_inner->demux->GetStatistics(); }

// The inner graph follows the outer state, and its result becomes this component's own.
Result CyberDemux::ChangeState(GraphState, GraphState to) {
  Graph& inner = m_inner->graph;
  return to == GraphState::Running  ? inner.Run()
         : to == GraphState::Paused ? inner.Pause()
                                    : inner.Stop();
}

void CyberDemux::Receive(Pin&, const Sample& sample) {
  // Runs without m_lock, because receivers downstream may be called within this push and could
  // call SelectService, which takes the lock.
  m_inner->demux->Input()->Receive(sample);
  // The first test spares settled selections the lock. The second is needed because another thread
  // may have changed the selection in between.
  if (m_pending) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pending) ResolveFromPmt();
  }
}

void CyberDemux::EndOfStream(Pin&) {
  for (Pin* p : Pins())
    if (p->Direction() == PinDirection::Output) p->DeliverEndOfStream();
}

}  // namespace platform::media
