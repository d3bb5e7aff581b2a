// Inside the simulated adapter: one lock over all state, one condition for the poll waits.
#pragma once

#include <linux/dvb/dmx.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/devices/TsReplay.h"
#include "platform/threads/TickClock.h"
#include "platform/ts/Packet.h"
#include "platform/ts/SectionAssembler.h"
#include "tests/platform/devices/support/SimCa.h"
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
  // ca0's time (SetCaClock).
  std::function<uint32_t()> caNow = [] { return platform::TickCount(); };
  std::function<void(uint32_t ms)> caSleep = [](uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };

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
  // Waits as the core does for a busy module, with the lock let go between tries.
  ssize_t CaWrite(std::unique_lock<std::mutex>& guard, AdapterState& a, const uint8_t* data,
                  size_t size);
  void CaOpened(AdapterState& a);
  // Runs the CA thread's rounds that are due. True when a read would find something (a whole
  // TPDU of a running slot, or a fault to report).
  bool CaRefresh(AdapterState& a);

  short Readiness(int fd);
};

// errno and -1, as the kernel answers.
inline int Fail(int error) {
  errno = error;
  return -1;
}

}  // namespace simdvb
