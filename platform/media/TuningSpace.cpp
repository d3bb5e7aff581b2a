/*
 * Builds the fixed list of satellite, cable and terrestrial tuning spaces, looks one up by its
 * unique name and starts tune requests from a space. The list is made anew on each call, so a
 * caller can change its copy without affecting others.
 */
#include "platform/media/TuningSpace.h"

#include "platform/media/ClassIds.h"

namespace platform::media {

DvbTuneRequest MakeTuneRequest(const TuningSpace& space) {
  DvbTuneRequest request;
  request.space = space;
  return request;
}

std::vector<TuningSpace> SystemTuningSpaces() {
  TuningSpace s;
  s.uniqueName = "Zorb-DVB-S";
  s.friendlyName = "Zorb DVB-S";
  s.network = TuningNetwork::DvbS;
  s.networkType = clsid::DvbSNetworkProvider;
  s.spectralInversion = kInversionAutomatic;
  // A universal LNB until the engine puts the values of its LNB record.
  s.lowOscillatorKHz = 9750000;
  s.highOscillatorKHz = 10600000;
  s.lnbSwitchKHz = 11700000;

  // Cable and terrestrial spaces leave the LNB values and the inversion at kNotSet.
  TuningSpace c;
  c.uniqueName = "Zorb-DVB-C";
  c.friendlyName = "Zorb DVB-C";
  c.network = TuningNetwork::DvbC;
  c.networkType = clsid::DvbCNetworkProvider;

  TuningSpace t;
  t.uniqueName = "Zorb-DVB-T";
  t.friendlyName = "Zorb DVB-T";
  t.network = TuningNetwork::DvbT;
  t.networkType = clsid::DvbTNetworkProvider;
  return {s, c, t};
}

bool FindSystemTuningSpace(std::string_view uniqueName, TuningSpace* out) {
  // The temporary list lives until the loop ends, so the match can be moved out. A null out only
  // asks whether the name exists.
  for (TuningSpace& space : SystemTuningSpaces()) {
    if (space.uniqueName != uniqueName) continue;
    if (out) *out = std::move(space);
    return true;
  }
  return false;
}

}  // namespace platform::media
