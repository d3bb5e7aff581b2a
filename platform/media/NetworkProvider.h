// A network provider: the component at the head of a receiving graph. Its output ("Antenna
// Out") connects to a tuner's input; tune requests (INetworkTuner) become the tuner's control-node
// values and a commit. The maker's provider ("Zorb Network Provider") takes requests of every
// network; each system provider (DVB-S, DVB-C, DVB-T, named by the system tuning spaces) only
// those of its own.
//
// It also answers the transport information filter's PID operations (ITifControl) for the
// engine, by passing them to the filter of that kind in its graph; without one the count is 0
// and the other operations give NotFound.
//
// Threading: the graph's thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/media/Component.h"
#include "platform/media/INetworkTuner.h"
#include "platform/media/ITifControl.h"

namespace platform::media {

class NetworkProvider : public Component, public INetworkTuner, public ITifControl {
 public:
  // `network`: the one network whose requests it takes; none for the maker's provider.
  NetworkProvider(const Guid& classId, std::string name, std::optional<TuningNetwork> network);

  Pin* Output() const { return m_output; }

  // INetworkTuner
  Result SetTuningSpace(const TuningSpace& space) override;
  Result GetTuningSpace(TuningSpace* space) const override;
  Result SubmitTuneRequest(const DvbTuneRequest& request) override;
  Result GetTuneRequest(DvbTuneRequest* request) const override;

  // ITifControl
  Result AddPids(std::span<const uint32_t> pids) override;
  Result RemovePids(std::span<const uint32_t> pids) override;
  Result CountPids(uint32_t* count) const override;
  Result ListPids(std::vector<uint32_t>* pids) const override;

 private:
  bool TakesNetwork(TuningNetwork network) const { return !m_network || *m_network == network; }
  Result ApplyToTuner(Component& tuner, const DvbTuneRequest& request);
  ITifControl* InformationFilter() const;

  const std::optional<TuningNetwork> m_network;
  Pin* m_output;
  mutable std::mutex m_lock;  // the space and the last request
  std::optional<TuningSpace> m_space;
  std::optional<DvbTuneRequest> m_lastRequest;
};

}  // namespace platform::media
