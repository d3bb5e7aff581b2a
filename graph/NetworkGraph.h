// The network stream graph: a transport stream that a server sends to a multicast group (or to
// this host) over UDP, shown, heard and recorded like a digital service.
//
//   "NetSource" -> pin tee -+-> "Demux" -> "Zorb PSI" (program list), "Zorb SI" (guide),
//                           |             teletext, video, audio, AC-3 branches
//                           +-> TS demux -> TS dump writer (recordings as transport streams)
//                           +-> "CyberLink Demux" -> H.264 branch
//
// It is the digital graph's chain with the network source in place of the receiver: there is
// no tuning, ChangeParameters only stores the service, and UpdateService takes the PIDs from
// the stream's own PSI. Everything that arrives from the network is untrusted: the program list
// is a bound-checked copy.
//
// Threads: as the digital graph. UpdateService runs on the GUI thread (the network item's
// command) and leaves the graph thread running.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "graph/DigitalGraph.h"
#include "seams/GraphKinds.h"

namespace platform::media {
class IDemuxControl;
class IMulticastConfig;
class IProgramList;
}  // namespace platform::media

class CNetworkGraph : public CDigitalGraph, public INetworkGraphControl {
 public:
  explicit CNetworkGraph(CProgramServices& services,
                         const platform::media::ComponentRegistry* registry = nullptr);
  ~CNetworkGraph() override;

  // ===== Slots =====
  int Run() override;
  // 0 on success (the socket opens when the graph runs); else the failing result.
  LONG BuildGraph(CParamDevice* device) override;
  // As the digital graph; a graph that cannot run (the socket cannot be opened) fails.
  LONG StartGraph() override;
  // Locked while packets arrived in the last second: strength and quality 100; else all 0.
  BOOL GetSignalStatistics(LONG& strength, LONG& quality, BOOL& locked) override;
  BOOL IsSignalLocked() override;
  void StartEPG(LONG serviceID) override;
  void StopEPG() override;
  // Stores the service's block and ids; the PIDs are forgotten until ChangePIDs.
  LONG ChangeParameters(LONG serviceID, const DVBParam* block) override;
  LONG ChangePIDs(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID, LONG audioPID,
                  LONG ac3PID, LONG useDolby) override;
  int GetTypeGraph() override { return GRAPH_NETWORK; }
  std::string GetDeviceTag() override { return "N0"; }
  // The stream carries a satellite service's block.
  int GetNetworkType() override { return 1; }

  // ===== INetworkGraphControl =====
  // Switches to the last program of the stream's PSI whose MPEG-2 video and MPEG audio both
  // differ from the ones shown now.
  void UpdateService() override;

  // ===== The graph's own operations =====
  void StartWork() override;
  void StopWork() override;
  // The program list of "Zorb PSI"; null before the graph is built.
  platform::media::IProgramList* GetProgramList() const;

 protected:
  BOOL HoldsBackH264Pid() override;
  // The source's interface, group and port from the settings.
  LONG ConfigureSource();
  LONG FailBuild(LONG hr, const char* text);
  void TearDown();
  // Notes whether the demultiplexer has seen new packets (graph thread and GUI thread).
  BOOL PacketsArriving();

  Component* m_pNetSource = nullptr;
  platform::media::IMulticastConfig* m_pMulticastConfig = nullptr;
  // A change that comes from UpdateService leaves the guide and the graph thread running.
  BOOL m_bFromStream = FALSE;
  // The demultiplexer whose packet count the graph thread reads (set while built; the thread
  // is stopped before the tear-down).
  std::atomic<platform::media::IDemuxControl*> m_pArrivalDemux{nullptr};
  std::mutex m_ArrivalLock;
  uint64_t m_nPacketsSeen = 0;
  DWORD m_dwLastArrival = 0;
  bool m_bAnyArrival = false;
};
