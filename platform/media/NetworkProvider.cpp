/*
 * Turns a tune request into settings on the tuner connected to the antenna pin, and passes PID
 * requests on to the graph's transport information filter. The pin carries no data; its connection
 * only tells which tuner to use. The lock guards the stored tuning space and last request, and is
 * not held during calls to the tuner or the filter.
 */
#include "platform/media/NetworkProvider.h"

#include "platform/media/ClassIds.h"
#include "platform/media/Graph.h"
#include "platform/media/ITunerControl.h"
#include "platform/media/TransportInfoFilter.h"
#include "platform/trace/Trace.h"

namespace platform::media {

NetworkProvider::NetworkProvider(const Guid& classId, std::string name,
                                 std::optional<TuningNetwork> network)
    : Component(classId, std::move(name)), m_network(network) {
  m_output = AddPin(std::make_unique<Pin>(*this, "Antenna Out", PinDirection::Output,
                                          std::vector{MediaType::Of(MediaKind::AntennaSignal)}));
}

// Stores the space only; the tuner is not touched until a request is submitted.
Result NetworkProvider::SetTuningSpace(const TuningSpace& space) {
  if (!TakesNetwork(space.network)) return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_lock);
  m_space = space;
  return Result::Ok;
}

Result NetworkProvider::GetTuningSpace(TuningSpace* space) const {
  if (!space) return Result::NullPointer;
  std::lock_guard<std::mutex> guard(m_lock);
  // Nothing has been stored yet, which differs from a space with default values.
  if (!m_space) return Result::NotFound;
  *space = *m_space;
  return Result::Ok;
}

// Gives the last request the tuner accepted; a failed one does not replace it.
Result NetworkProvider::GetTuneRequest(DvbTuneRequest* request) const {
  if (!request) return Result::NullPointer;
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_lastRequest) return Result::NotFound;
  *request = *m_lastRequest;
  return Result::Ok;
}

Result NetworkProvider::SubmitTuneRequest(const DvbTuneRequest& request) {
  // The locator is checked here because ApplyToTuner dereferences it unchecked.
  if (!request.locator || !TakesNetwork(request.space.network)) {
    TraceErr("%s: a tune request without locator or of another network", Name().c_str());
    return Result::InvalidArg;
  }
  Pin* peer = m_output->ConnectedTo();
  if (!peer) {
    TraceErr("%s: no tuner to tune", Name().c_str());
    return Result::NotConnected;
  }
  Result r = ApplyToTuner(peer->Owner(), request);
  // Stored only after success, so the getter does not report a request that was refused.
  if (Succeeded(r)) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lastRequest = request;
  }
  return r;
}

// The request's values on the tuner's control nodes, then one commit. Values the request does
// not give are reset, so nothing of an earlier request of another transponder stays; the
// switch input (range) and the delivery details are the engine's to put and stay.
Result NetworkProvider::ApplyToTuner(Component& tuner, const DvbTuneRequest& request) {
  auto* frequency = tuner.Query<IFrequencyFilter>();
  auto* demodulator = tuner.Query<IDemodulator>();
  auto* lnb = tuner.Query<ILnbInfo>();
  auto* control = tuner.Query<IDeviceControl>();
  // All four interfaces are required before the first call, so a component lacking one is left
  // unchanged.
  if (!frequency || !demodulator || !lnb || !control) return Result::NoInterface;
  const Locator& l = *request.locator;
  const TuningSpace& space = request.space;
  const bool satellite = space.network == TuningNetwork::DvbS;
  // The braces guarantee evaluation from top to bottom, so BeginChanges comes first; later setters
  // run even if an earlier one fails. For DvbT the bandwidth is set, while polarity, symbol rate
  // and the LNB values become kNotSet; for DvbS it is the other way round.
  Result results[] = {
      control->BeginChanges(),
      frequency->SetFrequency(l.carrierFrequencyKHz),
      frequency->SetPolarity(satellite ? l.polarisation : kNotSet),
      frequency->SetBandwidth(space.network == TuningNetwork::DvbT ? l.bandwidthMHz : kNotSet),
      demodulator->SetModulation(l.modulation),
      demodulator->SetSymbolRate(space.network == TuningNetwork::DvbT ? kNotSet : l.symbolRate),
      demodulator->SetSpectralInversion(space.spectralInversion),
      lnb->SetLowOscillator(satellite ? space.lowOscillatorKHz : kNotSet),
      lnb->SetHighOscillator(satellite ? space.highOscillatorKHz : kNotSet),
      lnb->SetSwitchFrequency(satellite ? space.lnbSwitchKHz : kNotSet),
  };
  // The first failure is returned and ApplyChanges is not reached.
  for (Result r : results)
    if (Failed(r)) return r;
  Result r = control->VerifyChanges();
  return Failed(r) ? r : control->ApplyChanges();
}

// Searched anew on each call, so no pointer is kept to a filter that may leave the graph. The
// first one found is used; null without a graph or filter.
ITifControl* NetworkProvider::InformationFilter() const {
  Graph* graph = OwnerGraph();
  if (!graph) return nullptr;
  for (Component* c : graph->Components())
    if (auto* tif = dynamic_cast<TransportInfoFilter*>(c)) return tif;
  return nullptr;
}

// Without a filter there is nowhere to put the PIDs, so this fails, whereas CountPids and ListPids
// report an empty set as success.
Result NetworkProvider::AddPids(std::span<const uint32_t> pids) {
  ITifControl* tif = InformationFilter();
  return tif ? tif->AddPids(pids) : Result::NotFound;
}

Result NetworkProvider::RemovePids(std::span<const uint32_t> pids) {
  ITifControl* tif = InformationFilter();
  return tif ? tif->RemovePids(pids) : Result::NotFound;
}

Result NetworkProvider::CountPids(uint32_t* count) const {
  if (!count) return Result::NullPointer;
  ITifControl* tif = InformationFilter();
  if (tif) return tif->CountPids(count);
  *count = 0;
  return Result::Ok;
}

Result NetworkProvider::ListPids(std::vector<uint32_t>* pids) const {
  if (!pids) return Result::NullPointer;
  ITifControl* tif = InformationFilter();
  if (tif) return tif->ListPids(pids);
  // Cleared so that the caller's old entries are not taken for mapped PIDs.
  pids->clear();
  return Result::Ok;
}

}  // namespace platform::media
