/*
 * Forwards each slot access to the matching call of a VirtualCam, which holds all the state.
 */
#include "platform/devices/VirtualCamSlot.h"

namespace platform {

VirtualCamSlot::VirtualCamSlot() : m_cam(std::make_shared<VirtualCam>()) { m_cam->Insert(); }

VirtualCamSlot::VirtualCamSlot(std::shared_ptr<VirtualCam> cam) : m_cam(std::move(cam)) {}

bool VirtualCamSlot::ModulePresent() { return m_cam->IsInserted(); }

int VirtualCamSlot::ReadAttribute(uint16_t offset) { return m_cam->ReadAttribute(offset); }

// The write is reported as done whatever the CAM makes of it; WriteIo() does the same.
bool VirtualCamSlot::WriteAttribute(uint16_t offset, uint8_t value) {
  m_cam->WriteAttribute(offset, value);
  return true;
}

int VirtualCamSlot::ReadIo(uint8_t reg) { return m_cam->ReadRegister(reg); }

bool VirtualCamSlot::WriteIo(uint8_t reg, uint8_t value) {
  m_cam->WriteRegister(reg, value);
  return true;
}

void VirtualCamSlot::SetReset(bool on) { m_cam->SetReset(on); }

}  // namespace platform
