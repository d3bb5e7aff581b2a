// The receivers' device layer: find devices by category and FriendlyName, open a device path,
// send device control requests (code, in-buffer, out-buffer; layouts in ControlCodes.h), tune,
// read signal statistics and the transport stream, and learn of removals.
//
// Backends are chosen explicitly by the environment variable LUMIVOX_DEVICES:
//   "virtual" (default): the virtual receivers of $LUMIVOX_ROOT/receivers.ini (ReceiversIni.h);
//   "dvb": the Linux DVB adapters under /dev/dvb and the V4L2 analog capture cards /dev/videoN.
// Any other value selects no backend: nothing is found, every open fails, with one error trace.
// A failing real call reports failure; it never falls back to the virtual receivers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class DeviceCategory { ReceiverComponent, NetworkTuner, VideoInput };

struct DeviceEntry {
  DeviceCategory category = DeviceCategory::ReceiverComponent;
  std::string friendlyName;   // compared exactly, case-sensitively, by the callers
  std::string devicePath;     // what OpenDevicePath takes
  std::array<uint16_t, 4> busIds{};   // the id words the driver reports, in its order
  std::string hardwareId;     // the id removal notifications carry (see WatchDeviceRemoval)
};

enum class Polarisation : int32_t { None = 0, Horizontal = 1, Vertical = 2, Left = 3, Right = 4 };

// Satellite delivery system; Any leaves it to a frontend that detects it.
enum class SatelliteSystem : int32_t { Any = 0, DvbS = 1, DvbS2 = 2 };

enum class Inversion : int32_t { Auto = 0, Off = 1, On = 2 };

// The network of a cable or terrestrial tuning, for a receiver that has both (Any: the one it
// has). TerrestrialT2: a DVB-T2 transponder.
enum class GroundSystem : int32_t { Any = 0, Cable = 1, Terrestrial = 2, TerrestrialT2 = 3 };

// A satellite carrier's modulation (DVB-S is always QPSK); Any: not known.
enum class PskModulation : int32_t { Any = 0, Qpsk = 1, Psk8 = 2, Apsk16 = 3, Apsk32 = 4 };
// A DVB-S2 carrier's roll-off; Any: not known.
enum class RollOff : int32_t { Any = 0, R35 = 1, R25 = 2, R20 = 3 };
// An inner code rate, numbered as the delivery descriptors' FEC_inner field; Any: not known.
enum class CodeRate : int32_t {
  Any = 0, R1_2 = 1, R2_3 = 2, R3_4 = 3, R5_6 = 4, R7_8 = 5, R8_9 = 6, R3_5 = 7, R4_5 = 8,
  R9_10 = 9, None = 15
};
inline constexpr uint32_t kAnyStream = 0xFFFFFFFF;  // no stream (PLP) chosen: the first one

// What a tuning knows of its multiplex beyond frequency, polarisation, symbol rate, QAM order
// and bandwidth, as the transponder lists and the network information table give it. What is
// not known is left to the frontend where it finds it itself, else set to the value most
// networks use (DvbTuning.h).
struct DeliveryDetails {
  bool secondGeneration = false;  // DVB-S2 or DVB-T2; false: DVB-S or DVB-T, or not known
  PskModulation modulation = PskModulation::Any;  // satellite
  RollOff rollOff = RollOff::Any;                 // DVB-S2
  CodeRate innerFec = CodeRate::Any;              // satellite
  uint32_t streamId = kAnyStream;                 // DVB-T2: the physical layer pipe
  bool operator==(const DeliveryDetails&) const = default;
};

// A tuning. Frequencies in kHz; for satellite the transponder's frequency (the LNB data below
// turn it into the band and, on real hardware, the intermediate frequency).
struct TuneRequest {
  uint32_t frequencyKHz = 0;
  Polarisation polarisation = Polarisation::None;  // None: the one of the last DiSEqC request
  uint32_t lnbSwitchKHz = 11700000;  // at or above: high band, 22 kHz tone on
  uint32_t lowOscillatorKHz = 9750000;
  uint32_t highOscillatorKHz = 10600000;
  // Satellite: the switch input as a range code (0 position A option A, 1 B/A, 256 A/B,
  // 257 B/B); the tuner sends the committed-switch command for it before it tunes. -1: no
  // switching here (none, or the caller sent its own DiSEqC request).
  int32_t inputRange = -1;
  // Any: DVB-S2 when the details say so (second generation, or a modulation beyond QPSK).
  SatelliteSystem satelliteSystem = SatelliteSystem::Any;
  // Terrestrial (or Any on a terrestrial frontend): DVB-T2 when the details say so.
  GroundSystem groundSystem = GroundSystem::Any;
  DeliveryDetails details;
  Inversion inversion = Inversion::Auto;
  uint32_t symbolRate = 0;     // kSymbols/s; 0 any
  uint32_t modulation = 0;     // cable and terrestrial QAM order (16, 32, 64, 128, 256); 0 any
  uint32_t bandwidthMHz = 0;   // terrestrial; 0 any
};

// DVB-S2: the request's satellite system says so, or leaves it open and its details say so
// (second generation, or a modulation beyond QPSK).
bool AsksForDvbS2(const TuneRequest& request);

struct SignalStatus {
  bool present = false;  // a signal at the tuned frequency
  bool locked = false;   // demodulator locked, the stream flows
  int strength = 0;      // 0..100
  int quality = 0;       // 0..100
};

// Transport-stream packets of the tuned multiplex: `count` packets of 188 bytes, each starting
// with 0x47. `discontinuity` is set on the first call after a tune or a loop of the replayed
// file (continuity counters and PCR jump there).
// Called on the device's streaming thread; must return quickly, must not block on the GUI
// thread and must not add or remove stream listeners. The packets are valid during the call.
using TsPacketCallback =
    std::function<void(const uint8_t* packets, size_t count, bool discontinuity)>;

// One open device path. Every member may be called from any thread at once.
class Device {
 public:
  virtual ~Device() = default;

  // Sends a control request. The answer goes to `out` (at most outSize bytes) and its length
  // to *returned. False when the request failed (unknown code, bad in-buffer, device removed);
  // *returned is then 0.
  virtual bool Control(uint32_t code, const void* in, uint32_t inSize, void* out,
                       uint32_t outSize, uint32_t* returned) = 0;

  virtual const std::string& Path() const = 0;
  virtual const std::string& HardwareId() const = 0;

  // Tunes the device's receiver; false when the request cannot be carried out (outside the
  // tuner's range, device removed). A tuning that finds no signal is not an error: it is
  // reported by GetSignal.
  virtual bool Tune(const TuneRequest& request) = 0;
  // What the receiver's driver is known to refuse of the last tuning, which Tune then reported
  // as failed although it went out (named for the user: "code rate AUTO for DVB-S2"); empty
  // otherwise.
  virtual std::string RefusedByDriver() const { return {}; }
  virtual SignalStatus GetSignal() = 0;
  // Whether the receiver has the delivery system the request needs (DVB-S2, DVB-T2, the network
  // of a combined box); it tunes nothing.
  virtual bool HasSystemFor(const TuneRequest&) { return true; }

  // The transport stream of the receiver while it is locked. AddStreamListener returns a
  // non-zero id, 0 on failure. After RemoveStreamListener returns the callback is not running
  // and is never called again.
  virtual uint64_t AddStreamListener(TsPacketCallback callback) = 0;
  virtual void RemoveStreamListener(uint64_t id) = 0;
};

// The devices of a category, in enumeration order.
std::vector<DeviceEntry> EnumerateDevices(DeviceCategory category);

// Opens a device path; nullptr on failure, with an errno value in *error when given
// (ENOENT no such device, ENODEV removed, others from the system).
std::unique_ptr<Device> OpenDevicePath(const std::string& path, int* error = nullptr);

// Calls the callback with the hardware id of every device that goes away (a removed virtual
// receiver, an unplugged DVB adapter). Called on the thread that removes the device or on the
// layer's watch thread; must return quickly and must not watch or unwatch. Returns an id for
// UnwatchDeviceRemoval; after that returns, the callback is not running and is not called again.
using RemovalCallback = std::function<void(const std::string& hardwareId)>;
uint64_t WatchDeviceRemoval(RemovalCallback callback);
void UnwatchDeviceRemoval(uint64_t id);

enum class DeviceBackendKind { Virtual, LinuxDvb, None };
DeviceBackendKind SelectedDeviceBackend();

// Reads the configuration again (the virtual receivers from receivers.ini). Devices already
// open keep working on what they opened.
void ReloadDevices();

namespace detail {
// Backends report removals through this.
void NotifyDeviceRemoved(const std::string& hardwareId);
}  // namespace detail

}  // namespace platform
