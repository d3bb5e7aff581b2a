// Inside the simulated adapter: one lock over all state, one condition for the poll waits.
#pragma once

#include <linux/dvb/dmx.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "platform/devices/TsReplay.h"
#include "platform/ts/Packet.h"
#include "platform/ts/SectionAssembler.h"
#include "tests/platform/devices/support/SimDvb.h"

namespace simdvb {

using Bytes = std::vector<uint8_t>;

enum class NodeKind { Frontend, Demux, Dvr, Ca };

struct Filter {
  bool section = false;  // else a PES filter
  bool started = false;
  dmx_sct_filter_params params{};
  std::set<uint16_t> pids;  // PES filter; 0x2000 all
  dmx_output output = DMX_OUT_TS_TAP;
  std::deque<Bytes> sections;
  size_t readPos = 0;  // of the front section, after a read that took part of it
};

struct Node {
  int adapter = -1;
  NodeKind kind = NodeKind::Frontend;
  int flags = 0;
  Filter filter;  // demux
};

// The ca0 slot as the kernel keeps it.
struct CaSlot {
  bool present = false;
  bool ready = false;
  uint16_t negotiated = 0;
  std::map<uint8_t, Bytes> reassembly;  // tcid -> TPDU so far
  std::deque<Bytes> rx;                 // slot, tcid, TPDU
  std::set<CaFault> faults;
  bool busy = false;
  int resets = 0;
};

struct AdapterState {
  Adapter config;
  bool removed = false;
  // frontend
  bool frontendWriter = false;
  std::map<uint32_t, uint32_t> cache;
  std::map<uint32_t, uint32_t> tuned;
  std::vector<std::pair<uint32_t, uint32_t>> lastSet;
  int tunes = 0;
  int locked = -1;
  bool signal = false;
  fe_sec_voltage voltage = SEC_VOLTAGE_OFF;
  bool tone = false;
  int port = 0;
  std::vector<std::string> secLog;
  // demux and dvr
  std::map<uint16_t, std::unique_ptr<platform::ts::SectionAssembler>> assemblers;
  std::map<uint16_t, platform::ts::ContinuityCheck> continuity;
  std::atomic<uint64_t> sectionErrors{0};
  int dvrReaders = 0;
  std::deque<uint8_t> dvr;
  bool dvrOverflow = false;
  uint64_t dvrRead = 0;
  std::unique_ptr<platform::TsReplay> replay;
  uint64_t generation = 0;  // of the tuning the replay belongs to
  // ca0
  bool caOpen = false;
  CaSlot ca;
};

struct SimDvb::Impl {
  mutable std::mutex lock;
  std::condition_variable changed;
  std::vector<std::unique_ptr<AdapterState>> adapters;
  std::map<int, Node> nodes;
  int nextFd = 1000;

  // With the lock held. nullptr with errno set when the fd is unknown (EBADF) or its adapter
  // is gone (ENODEV).
  Node* Find(int fd);
  AdapterState& Of(const Node& node) { return *adapters[node.adapter]; }

  // frontend (SimFrontend.cpp)
  int FrontendIoctl(std::unique_lock<std::mutex>& guard, Node& node, unsigned long request,
                    void* arg);
  // demux and dvr (SimDemux.cpp)
  int DemuxIoctl(Node& node, unsigned long request, void* arg);
  ssize_t DemuxRead(Node& node, uint8_t* buffer, size_t size);
  ssize_t DvrRead(AdapterState& a, uint8_t* buffer, size_t size);
  void OnPackets(int adapter, uint64_t generation, const uint8_t* packets, size_t count);
  // ca0 (SimCa.cpp)
  int CaIoctl(AdapterState& a, unsigned long request, void* arg);
  ssize_t CaRead(AdapterState& a, uint8_t* buffer, size_t size);
  ssize_t CaWrite(AdapterState& a, const uint8_t* data, size_t size);
  // Follows the module: brings a new one up, takes what it sends. True when a read would find
  // something (a TPDU, or a fault to report).
  bool CaRefresh(AdapterState& a);

  short Readiness(int fd);
};

// errno and -1, as the kernel answers.
inline int Fail(int error) {
  errno = error;
  return -1;
}

}  // namespace simdvb
