// The CA device (ca0) of a Linux DVB adapter in link mode: the kCaLink* requests of
// ControlCodes.h. The kernel brings the module up and frames the link layer; this passes TPDUs
// with the two header bytes (slot, transport connection id) the kernel's link mode reads and
// writes, never waiting: reads poll first and take only what is there.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/DvbSystem.h"

namespace platform {

class DvbCaSlot {
 public:
  // `check` traces a failed call (result -1, errno set) and reports a removed adapter; it
  // returns whether the call succeeded.
  using Check = std::function<bool(int result, const char* what)>;
  DvbCaSlot(DvbSystem& system, std::string adapterPath, Check check);
  ~DvbCaSlot();
  DvbCaSlot(const DvbCaSlot&) = delete;
  DvbCaSlot& operator=(const DvbCaSlot&) = delete;

  bool Info(std::vector<uint8_t>* reply);
  bool Reset();
  bool Write(const uint8_t* in, uint32_t inSize);
  bool Read(std::vector<uint8_t>* reply);

 private:
  // Opens ca0 and learns whether it has a slot in link mode; false when it has none (traced
  // once), another program holds it (*held; traced once while the hold lasts) or the device
  // failed.
  bool Ready(bool* failed, bool* held = nullptr);

  DvbSystem& m_system;
  const std::string m_path;
  Check m_check;
  std::mutex m_lock;
  int m_fd = -1;
  bool m_looked = false;  // ca0 looked for; m_fd >= 0 then means a slot in link mode
  bool m_heldTraced = false;  // the other program's hold on ca0 has been traced
};

}  // namespace platform
