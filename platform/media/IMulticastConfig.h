// The network source's configuration: the local interface address and the group (or unicast)
// address and port, all in network byte order as the engine passes them. Set while stopped;
// the socket is opened when the graph starts.
#pragma once

#include <cstdint>

#include "platform/media/Result.h"

namespace platform::media {

class IMulticastConfig {
 public:
  virtual ~IMulticastConfig() = default;
  // The address of the network card that joins the group (INADDR_ANY: the system's choice).
  virtual Result SetNetworkInterface(uint32_t address) = 0;
  virtual uint32_t GetNetworkInterface() const = 0;
  // A multicast group is joined; any other address receives unicast sent to it (INADDR_ANY:
  // to any local address). InvalidArg for port 0.
  virtual Result SetMulticastGroup(uint32_t address, uint16_t port) = 0;
  virtual void GetMulticastGroup(uint32_t* address, uint16_t* port) const = 0;
};

}  // namespace platform::media
