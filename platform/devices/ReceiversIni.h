// The virtual receivers' definition file, $LUMIVOX_ROOT/receivers.ini (format at the top of
// ReceiversIni.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/Devices.h"

namespace platform {

enum class NetworkType { DvbS, DvbS2, DvbC, DvbT, Atsc, Dss };

struct TransponderConfig {
  uint32_t frequencyKHz = 0;
  uint32_t toleranceKHz = 0;
  Polarisation polarisation = Polarisation::None;  // satellite only
  int band = -1;     // satellite: 0 low, 1 high (22 kHz on); -1 for other networks
  int port = -1;     // satellite: DiSEqC input 0..3 (A..D); -1 for other networks
  uint32_t symbolRate = 0;
  uint32_t modulation = 0;
  uint32_t bandwidthMHz = 0;
  int strength = 80;
  int quality = 90;
  std::string file;  // absolute
  int line = 0;
};

// What the receiver's Common Interface slot holds.
enum class CiSlotKind { Empty, VirtualCam };

struct ReceiverConfig {
  std::string name;
  int family = 0;
  int index = -1;
  NetworkType network = NetworkType::DvbS;
  std::string captureName;
  std::string tunerName;   // family 1 with a separate tuner device, else empty
  std::array<uint16_t, 4> busIds{};
  std::array<uint8_t, 6> mac{};
  uint32_t driverVersion = 0;   // A.B.C.D as 0xAABBCCDD
  uint32_t hwIndex = 0;
  uint32_t usbSpeed = 1;
  uint32_t dvbtFake = 0;
  uint32_t tunerMinKHz = 0;
  uint32_t tunerMaxKHz = 0xFFFFFFFFu;
  std::vector<TransponderConfig> transponders;
  CiSlotKind ciSlot = CiSlotKind::Empty;
  // The hybrid card's analog part (family 2): its capture device and the picture carriers
  // (kHz) at which its tuner finds a signal.
  bool analog = false;
  bool analogSound = true;  // the capture has its sound pin
  std::vector<uint32_t> analogChannelsKHz;
  int line = 0;
};

struct ReceiversFile {
  // Sorted by family, then index: the enumeration order.
  std::vector<ReceiverConfig> receivers;
  // One line per problem, "receivers.ini:LINE: text"; a receiver with an error is left out.
  std::vector<std::string> errors;
};

// `baseDir` resolves relative stream file names.
ReceiversFile ParseReceiversIni(std::string_view text, const std::string& baseDir);
// Reads and parses the file; a missing or unreadable file gives no receivers and one error.
ReceiversFile ReadReceiversIni(const std::string& path);

std::string ReceiversIniPath();  // $LUMIVOX_ROOT/receivers.ini

bool IsSatellite(NetworkType network);

}  // namespace platform
