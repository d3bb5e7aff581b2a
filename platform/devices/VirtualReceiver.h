// One virtual receiver: the device model behind the devices a receivers.ini section defines.
//
// It answers every control request of its family's driver (ControlCodes.h): identification
// from the configuration; DiSEqC messages and tone bursts recorded, their DiSEqC input,
// band and polarisation kept for the next tuning (a tuning's switch-input range selects the
// input too); antenna power; recording state; counters;
// section filters on the replayed stream; the PCI card's DEBI bus (infrared register, CI control
// and the CI module's address spaces) and the USB box's vendor requests (CI slot). A tuning
// that meets a transponder replays its file in a loop; the stream goes to the section filters
// and the stream listeners.
//
// Hooks for the components that feed it: InjectInfraredCode (keys of a remote control) and
// AttachCiSlot (a virtual CAM). Without a CAM the slot is empty. While a driver listens for
// infrared codes (an IR event is registered), keys also arrive through the receiver's infrared
// socket (InfraredSocket.h).
//
// Thread-safe: every member may be called from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/CallbackSet.h"
#include "platform/devices/CiSlot.h"
#include "platform/devices/ControlCodes.h"
#include "platform/devices/Devices.h"
#include "platform/devices/InfraredSocket.h"
#include "platform/devices/ReceiversIni.h"
#include "platform/devices/CheckedSectionFilter.h"
#include "platform/devices/TsReplay.h"

namespace platform {

class VirtualReceiver {
 public:
  explicit VirtualReceiver(ReceiverConfig config);
  ~VirtualReceiver();
  VirtualReceiver(const VirtualReceiver&) = delete;
  VirtualReceiver& operator=(const VirtualReceiver&) = delete;

  const ReceiverConfig& Config() const { return m_config; }
  // "virtual:" and the receiver's name: what removal notifications carry.
  const std::string& HardwareId() const { return m_hardwareId; }

  bool Control(uint32_t code, const uint8_t* in, uint32_t inSize, uint8_t* out,
               uint32_t outSize, uint32_t* returned);
  bool Tune(const TuneRequest& request);
  // DVB-S2 on a DVB-S2 receiver only; the virtual receivers have no DVB-T2.
  bool HasSystemFor(const TuneRequest& request) const;
  SignalStatus GetSignal();
  uint64_t AddStreamListener(TsPacketCallback callback);
  void RemoveStreamListener(uint64_t id);

  // The receiver goes away: the stream stops, every later request fails, and removal watchers
  // learn of it. Further calls do nothing.
  void Remove();
  bool IsRemoved() const;

  // Queues a key code as the receiver's infrared input (PCI card: the two register halves of
  // the RC-5 frame; USB box: the 32-bit code) and signals the driver's IR event once per queued
  // word, so a driver that reads once per signal neither merges nor loses one. False when no
  // IR event is registered (nobody listens), the queue is full or the receiver is gone.
  bool InjectInfraredCode(uint32_t code);
  void AttachCiSlot(std::shared_ptr<CiSlot> slot);
  // What AttachCiSlot attached (receivers.ini's "ci_slot = virtual_cam" attaches a
  // VirtualCamSlot); nullptr for an empty slot.
  std::shared_ptr<CiSlot> GetCiSlot() const;

  // What the requests left behind, for tests and diagnostics.
  struct State {
    std::vector<std::vector<uint8_t>> diseqcMessages;
    std::vector<uint8_t> bursts;
    int port = 0;                 // DiSEqC input 0..3
    Polarisation polarisation = Polarisation::None;
    bool toneOn = false;          // 22 kHz: high band of the last tuning
    int32_t recordState = 0;
    int32_t antennaPower = 0;
    int32_t videoPort = 0;
    uint8_t ciControl = 0;
    uint32_t irEvent = 0;
    int openFilters = 0;
    int filtersOpened = 0;        // every section filter opened so far
    int tunedTransponder = -1;    // index into Config().transponders, -1 none
    // The replay of the tuned transponder: its file, and the byte of the file it started with
    // (every tuning replays the file from its start); empty without a replay.
    std::string replayFile;
    uint64_t replayStartByte = 0;
  };
  State GetState() const;

 private:
  struct Filter {
    uint16_t pid = 0;
    uint8_t filter[ctl::kSectionFilterLength] = {};
    uint8_t mask[ctl::kSectionFilterLength] = {};
    uint32_t event = 0;
    std::vector<std::vector<uint8_t>> queue;
  };
  struct Counters {
    uint32_t packetsOut = 0, errorsOut = 0, frames = 0, dropped = 0, fifoFull = 0,
             packetsIn = 0, errorsIn = 0;
  };
  using Reply = std::vector<uint8_t>;

  bool Dispatch(uint32_t code, const uint8_t* in, uint32_t inSize, Reply* reply);
  bool Identify(uint32_t code, Reply* reply);
  bool Diseqc(const uint8_t* in, uint32_t inSize, Reply* reply);
  bool OpenFilter(const uint8_t* in, uint32_t inSize, Reply* reply);
  bool CloseFilter(const uint8_t* in, uint32_t inSize);
  bool ReadSection(const uint8_t* in, uint32_t inSize, Reply* reply);
  bool ReadIrCode(Reply* reply);
  bool DebiRead(const uint8_t* in, uint32_t inSize, bool word, Reply* reply);
  bool DebiWrite(const uint8_t* in, uint32_t inSize);
  bool VendorRequest(const uint8_t* in, uint32_t inSize, Reply* reply);
  bool VendorBlock(uint8_t request, const uint8_t* data, uint32_t n, Reply* reply);
  int ModuleRead(uint16_t address);
  bool ModuleWrite(uint16_t address, uint8_t value);
  void WriteCiControl(uint8_t value);

  // A tuning with a switch-input range: the tuner's own committed-switch command, recorded
  // like a DiSEqC request, selects the input.
  void SelectRangeInput(const TuneRequest& request);
  int FindTransponder(const TuneRequest& request, bool* toneOn) const;
  void OnPackets(const uint8_t* packets, size_t count, bool discontinuity, uint32_t errors);
  void FilterPacket(const uint8_t* packet, uint16_t pid);
  // Binds the infrared socket while an IR event is registered and the receiver is present,
  // closes it otherwise. Called without m_lock: the socket's thread injects under it.
  void UpdateInfraredSocket();

  const ReceiverConfig m_config;
  const std::string m_hardwareId;

  std::mutex m_tuneLock;  // serialises tunings; taken before m_lock
  mutable std::mutex m_lock;
  State m_state;
  Counters m_counters;
  bool m_removed = false;
  std::map<uint8_t, Filter> m_filters;
  std::map<uint16_t, CheckedSectionFilter> m_assemblers;
  std::vector<uint16_t> m_irWords;   // PCI: register words not read yet
  std::vector<uint32_t> m_irCodes;   // USB: codes not read yet
  uint16_t m_lastIrWord = 0;
  bool m_irToggle = false;
  std::shared_ptr<CiSlot> m_ciSlot;
  std::vector<uint8_t> m_ciReceive;  // USB block transfers
  size_t m_ciReceivePos = 0;
  std::vector<uint8_t> m_ciSend;
  std::unique_ptr<TsReplay> m_replay;

  CallbackSet<TsPacketCallback> m_listeners;

  std::mutex m_irSocketLock;  // taken before m_lock
  std::unique_ptr<InfraredSocket> m_irSocket;
};

}  // namespace platform
