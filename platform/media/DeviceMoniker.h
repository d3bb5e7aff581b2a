// The device components of the receivers, found by category as the engine looks for them: the
// tuner (category::NetworkTuner) under each tuner name its driver shows, the capture
// (category::ReceiverComponent) under its capture name, and the transport information filter
// (category::TransportInformation). A moniker names one component; Bind creates it, opening
// the receiver's device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/media/Component.h"
#include "platform/media/Guid.h"
#include "platform/media/ReceiverFacts.h"
#include "platform/media/Result.h"

namespace platform::media {

class DeviceMoniker {
 public:
  DeviceMoniker(const Guid& category, std::string friendlyName, ReceiverFacts facts);

  const Guid& Category() const { return m_category; }
  const std::string& FriendlyName() const { return m_friendlyName; }
  // The receiver behind a tuner or capture moniker (empty for the information filter).
  const ReceiverFacts& Receiver() const { return m_facts; }

  // Creates the component, named by its friendly name. NotFound when the device no longer
  // exists, DeviceRemoved when it was removed, NotAvailable for an unknown category.
  Result Bind(std::unique_ptr<Component>* out) const;

 private:
  Guid m_category;
  std::string m_friendlyName;
  ReceiverFacts m_facts;
};

// The monikers of a category, in the device layer's order; empty for other categories.
std::vector<DeviceMoniker> EnumerateDeviceComponents(const Guid& category);

}  // namespace platform::media
