// The guide collector as the settings object holds it: the one collector of the program is made
// by the settings object's constructor and destroyed with it. The guide subsystem implements it
// and hands its factory to the settings object at start (see CBDASettings::Services); its users
// reach the collector through CBDASettings::GetEpgHelper.
#pragma once

#include <memory>

class CFilterGraph;
class CProgramServices;

class IEpgHelper {
 public:
  // Stops what the collector still runs (its writer and section readers) before it goes.
  virtual ~IEpgHelper() = default;

  // Starts collecting the guide of one service from the graph's sections; a null graph starts no
  // reader but still counts as started. graphType is 1 for the digital graph, 4 for the network
  // graph; the fourth key word and the orbital position complete the service key.
  virtual void Start(int serviceId, int onid, int tsid, int fourthKeyWord, int orbitalPosition,
                     CFilterGraph* graph, int graphType) = 0;
  // Asks both section readers to stop and cancels a running writer without waiting for it.
  virtual void Stop() = 0;
  // Stops everything, ends a running writer and forgets every collected service.
  virtual void Reset() = 0;
  // The running word the graphs report through IsEPGRunning.
  virtual bool IsRunning() const = 0;
  // Empties the present/following pair and tells the main window.
  virtual void ClearPresentFollowing() = 0;
  // Starts the writer thread (the dispatcher's CMD_EPGWRITEFILES).
  virtual void StartWriteEPGFiles() = 0;
};

// Makes the collector; called once, on the GUI thread, while the settings object is built, with
// the settings object's services.
using EpgHelperFactory = std::unique_ptr<IEpgHelper> (*)(CProgramServices& services);
