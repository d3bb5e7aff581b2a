// A host front for tests: performs the stack's DRV layer on the virtual CAM's slot registers
// the way the card's host front does (attribute bytes on even addresses, the module's reset
// line, whose release re-runs CI_InitLib and re-applies the host's configuration words) and
// records the host messages and when the reset line was held.
#pragma once

#include <functional>
#include <vector>

#include "driver/ci/CIDriver.h"
#include "driver/ci/CiHost.h"
#include "platform/vcam/VirtualCam.h"

struct RecordedMessage {
  BYTE slot = 0;
  BYTE type = 0;
  std::vector<BYTE> data;
};

class CVcamHost : public CCiHost {
 public:
  // `clock`: the stack's time, to note when the reset line was raised and released.
  CVcamHost(platform::VirtualCam& cam, std::function<DWORD()> clock)
      : m_cam(cam), m_clock(std::move(clock)) {}

  void SetStack(CCIDriver* stack) { m_stack = stack; }
  // The words the host front writes after every CI_InitLib (words 0 to 3).
  void ApplyHostConfig();

  int DrvOpen(int slot) override;
  int DrvWrite(int slot, WORD length, const BYTE* data) override;
  int DrvRead(int slot, WORD length, BYTE* buffer) override;
  int DrvIoctl(int slot, int command, DrvIoctlRecord& record) override;
  WORD CI_MessageHandler(BYTE slot, BYTE type, const BYTE* data, WORD length) override;

  std::vector<RecordedMessage> messages;
  int tsRoute = -1;  // last transport-stream routing request
  int resets = 0;
  struct ResetHold {
    DWORD raised = 0;
    DWORD released = 0;
    bool over = false;
  };
  std::vector<ResetHold> resetHolds;
  DWORD caPmtControl = 4;
  DWORD routingMode = 1;
  bool failRegisterReads = false;
  bool unreadableAttributes = false;  // the attribute memory reads as an empty bus (0xFF)

 private:
  platform::VirtualCam& m_cam;
  std::function<DWORD()> m_clock;
  CCIDriver* m_stack = nullptr;
};
