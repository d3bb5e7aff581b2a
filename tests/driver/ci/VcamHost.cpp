/*
 * Turns the stack's driver calls into accesses to the virtual CAM and keeps a record that tests
 * read back. Data bytes pass one at a time through the CAM's data register, and control requests
 * go through DrvIoctl, which returns 1 when it has acted and -1 when it refuses. A reset takes two
 * calls: raising the line opens an entry in resetHolds, and releasing it closes that entry and
 * then, if a stack was set, runs CI_InitLib and ApplyHostConfig.
 */
#include "tests/driver/ci/VcamHost.h"

void CVcamHost::ApplyHostConfig() {
  if (!m_stack) return;
  BYTE config[CI_CONFIG_SIZE];
  m_stack->CI_GetCiLibraryConfig(config);
  const DWORD words[4] = {1, 0, routingMode, caPmtControl};
  // Words are stored low byte first: a caPmtControl of 4 becomes 04 00 00 00 in bytes 12 to 15.
  // Bytes from 16 on go back as they were read.
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) config[w * 4 + b] = static_cast<BYTE>(words[w] >> (8 * b));
  m_stack->CI_SetCiLibraryConfig(config);
}

int CVcamHost::DrvOpen(int slot) { return slot; }

int CVcamHost::DrvWrite(int, WORD length, const BYTE* data) {
  for (WORD i = 0; i < length; ++i) m_cam.WriteRegister(platform::VirtualCam::REG_DATA, data[i]);
  return length;
}

int CVcamHost::DrvRead(int, WORD length, BYTE* buffer) {
  for (WORD i = 0; i < length; ++i) buffer[i] = m_cam.ReadRegister(platform::VirtualCam::REG_DATA);
  return length;
}

int CVcamHost::DrvIoctl(int, int command, DrvIoctlRecord& record) {
  switch (command) {
    case DRV_READ_ATTR:
      // The address advances by 2 per byte, so three bytes from address 0 come from 0, 2 and 4.
      for (WORD i = 0; i < record.length; ++i)
        record.data[i] = unreadableAttributes
                             ? BYTE(0xFF)
                             : m_cam.ReadAttribute(static_cast<WORD>(record.address + 2 * i));
      record.count = record.length;
      return 1;
    case DRV_WRITE_ATTR:
      for (WORD i = 0; i < record.length; ++i)
        m_cam.WriteAttribute(static_cast<WORD>(record.address + i), record.data[i]);
      record.count = static_cast<WORD>(record.length + 1);
      return 1;
    case DRV_READ_REG:
      if (failRegisterReads) return -1;
      *record.data = m_cam.ReadRegister(record.address);
      return 1;
    case DRV_WRITE_REG:
      m_cam.WriteRegister(record.address, *record.data);
      return 1;
    case DRV_CARD_DETECT:
      if (record.operation != 1) return -1;
      record.value = m_cam.IsInserted() ? 8 : 0;
      return 1;
    case DRV_CONTROL:
      if (record.operation == DRV_CONTROL_TS_ROUTE) {
        tsRoute = record.value ? 1 : 0;
        return 1;
      }
      if (record.operation == DRV_CONTROL_RESET && record.value) {
        ++resets;
        m_cam.SetReset(true);
        resetHolds.push_back(ResetHold{m_clock(), 0, false});
        return 1;
      }
      if (record.operation == DRV_CONTROL_RESET) {
        m_cam.SetReset(false);
        // A release without an open hold leaves the recorded times alone.
        if (!resetHolds.empty() && !resetHolds.back().over)
          resetHolds.back() = ResetHold{resetHolds.back().raised, m_clock(), true};
        if (m_stack) {
          // CI_InitLib writes its defaults, so the host's words must follow it.
          m_stack->CI_InitLib();
          ApplyHostConfig();
        }
        return 1;
      }
      return -1;
    default:
      return -1;
  }
}

WORD CVcamHost::CI_MessageHandler(BYTE slot, BYTE type, const BYTE* data, WORD length) {
  if (!data || !length) return 0;
  messages.push_back(RecordedMessage{slot, type, std::vector<BYTE>(data, data + length)});
  return 1;
}
