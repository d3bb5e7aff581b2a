// "NetSource": receives a transport stream sent over UDP to a multicast group (joined on the
// configured interface) or to a local unicast address, and pushes each datagram downstream.
#pragma once

#include <atomic>

#include "platform/media/IMulticastConfig.h"
#include "platform/media/PushSource.h"

namespace platform::media {

class MulticastSource : public PushSource, public IMulticastConfig {
 public:
  // How long one wait for a datagram lasts; a stop is seen within this time.
  static constexpr int kPollMs = 50;

  MulticastSource();
  ~MulticastSource() override;

  Result SetNetworkInterface(uint32_t address) override;
  uint32_t GetNetworkInterface() const override { return m_interface; }
  Result SetMulticastGroup(uint32_t address, uint16_t port) override;
  void GetMulticastGroup(uint32_t* address, uint16_t* port) const override;

 protected:
  Result OpenStream() override;
  void CloseStream() override;
  ReadStatus ReadSome(uint8_t* buffer, size_t capacity, size_t* got) override;

 private:
  Result Fail(const char* what);

  std::atomic<uint32_t> m_interface{0};
  std::atomic<uint32_t> m_group{0};
  std::atomic<uint16_t> m_port{0};
  int m_socket = -1;
};

}  // namespace platform::media
