/*
 * Lists device components as monikers and turns a chosen moniker into a component. Each moniker
 * carries its own receiver facts, so Bind can open the device from the path in them without
 * listing again.
 */
#include "platform/media/DeviceMoniker.h"

#include <cerrno>

#include "platform/media/ClassIds.h"
#include "platform/media/ReceiverCapture.h"
#include "platform/media/ReceiverTuner.h"
#include "platform/media/TransportInfoFilter.h"

namespace platform::media {

DeviceMoniker::DeviceMoniker(const Guid& category, std::string friendlyName, ReceiverFacts facts)
    : m_category(category), m_friendlyName(std::move(friendlyName)), m_facts(std::move(facts)) {}

Result DeviceMoniker::Bind(std::unique_ptr<Component>* out) const {
  if (!out) return Result::NullPointer;
  // Emptied first, so that each later failure leaves the caller with no component.
  out->reset();
  if (m_category == category::TransportInformation) {
    *out = std::make_unique<TransportInfoFilter>();
    return Result::Ok;
  }
  if (m_category != category::NetworkTuner && m_category != category::ReceiverComponent)
    return Result::NotAvailable;
  // Stays 0 if the opening reports no code; only ENODEV becomes DeviceRemoved, and any other
  // failure is NotFound.
  int error = 0;
  std::shared_ptr<platform::Device> device = OpenReceiverDevice(m_facts.devicePath, &error);
  if (!device) return error == ENODEV ? Result::DeviceRemoved : Result::NotFound;
  if (m_category == category::NetworkTuner)
    *out = std::make_unique<ReceiverTuner>(m_facts, std::move(device), m_friendlyName);
  else
    *out = std::make_unique<ReceiverCapture>(m_facts, std::move(device), m_friendlyName);
  return Result::Ok;
}

std::vector<DeviceMoniker> EnumerateDeviceComponents(const Guid& wanted) {
  std::vector<DeviceMoniker> monikers;
  if (wanted == category::TransportInformation) {
    monikers.emplace_back(wanted, names::TransportInformation, ReceiverFacts{});
    return monikers;
  }
  if (wanted != category::NetworkTuner && wanted != category::ReceiverComponent) return monikers;
  for (ReceiverFacts& facts : EnumerateReceivers()) {
    if (wanted == category::ReceiverComponent) {
      // Copied out first: the facts are moved in the same call, which could otherwise empty the
      // name before it is read.
      std::string name = facts.captureName;
      monikers.emplace_back(wanted, std::move(name), std::move(facts));
      continue;
    }
    // The facts are copied here, since a receiver with two tuner names gives two monikers; one
    // without names gives none.
    for (const std::string& tuner : facts.tunerNames) monikers.emplace_back(wanted, tuner, facts);
  }
  return monikers;
}

}  // namespace platform::media
