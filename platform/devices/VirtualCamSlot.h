// A virtual CAM (platform/vcam) in a virtual receiver's Common Interface slot: the slot side of
// the CAM as the receiver's DEBI accesses and vendor requests reach it.
#pragma once

#include <memory>

#include "platform/devices/CiSlot.h"
#include "platform/vcam/VirtualCam.h"

namespace platform {

class VirtualCamSlot : public CiSlot {
 public:
  // A CAM of the default configuration, inserted.
  VirtualCamSlot();
  // The given CAM as it is (inserted or not).
  explicit VirtualCamSlot(std::shared_ptr<VirtualCam> cam);

  // The CAM, for those who script it (insert, remove, screens).
  const std::shared_ptr<VirtualCam>& Cam() const { return m_cam; }

  bool ModulePresent() override;
  int ReadAttribute(uint16_t offset) override;
  bool WriteAttribute(uint16_t offset, uint8_t value) override;
  int ReadIo(uint8_t reg) override;
  bool WriteIo(uint8_t reg, uint8_t value) override;
  void SetReset(bool on) override;

 private:
  std::shared_ptr<VirtualCam> m_cam;
};

}  // namespace platform
