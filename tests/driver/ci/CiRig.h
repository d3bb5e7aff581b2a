// A stack wired to a virtual CAM on a simulated clock: the host's millisecond clock and the
// module's clock are one counter (and so would be any pause the stack took), so minutes of
// protocol time run in milliseconds.
#pragma once

#include <functional>
#include <memory>

#include "driver/ci/CIDriver.h"
#include "platform/vcam/VirtualCam.h"
#include "tests/driver/ci/VcamHost.h"

class CiRig {
 public:
  explicit CiRig(platform::VcamConfig config = {});
  ~CiRig();

  // CI_InitLib and the host's configuration words, as the host front opens the interface.
  void Open();
  // One CI_MainLoop round, then 10 ms pass.
  void Step();
  // Steps until cond holds or limitMs of simulated time pass; true when it held.
  bool RunUntil(const std::function<bool()>& cond, DWORD limitMs = 30000);
  void Run(DWORD ms);
  // Inserts the module and runs until it has reported its CA system ids; true on success.
  bool BringUp();

  // The last host message with that code, or nullptr.
  const RecordedMessage* LastMessage(BYTE code) const;
  int CountMessages(BYTE code) const;

  DWORD now = 0;
  DWORD slept = 0;  // of it in the stack's own pauses (taken inside CI_MainLoop)
  platform::VirtualCam cam;
  CVcamHost host;
  std::unique_ptr<CCIDriver> stack;
  time_t utc = 1700000000;  // 2023-11-14 22:13:20 UTC
};
