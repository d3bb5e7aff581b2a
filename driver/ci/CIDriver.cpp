/*
 * Builds the parts of the CI stack, owns the configuration block they share and forwards outside
 * calls to the part that handles them. CI_InitLib must run before CI_MainLoop does anything; each
 * main loop call then sets the time and runs the scheduler. Link changes and received TPDUs enter
 * as messages from the link task to the transport task, while messages for the application leave
 * through CI_MessageHandler to the host.
 */
#include "driver/ci/CIDriver.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "driver/ci/CaPmt.h"
#include "driver/ci/CiHost.h"
#include "driver/ci/Driver.h"
#include "driver/ci/GetData.h"
#include "driver/ci/ItcHlp.h"
#include "driver/ci/Link.h"
#include "driver/ci/Physical.h"
#include "driver/ci/ResMng.h"
#include "driver/ci/Session.h"
#include "driver/ci/Trans.h"
#include "driver/ci/CiTrace.h"

std::atomic<bool> glbCiVerbose{false};

CCIDriver::CCIDriver(CCiHost* host, CiEnvironment environment)
    : m_host(host), m_env(std::move(environment)) {
  if (!m_env.utcNow) m_env.utcNow = [] { return time(nullptr); };
  // Most parts receive this object while it is still being built: during a part's constructor, the
  // parts created further down are still null.
  m_pItc = std::make_unique<CItcHlp>(*this);
  m_pDriver = std::make_unique<CDriver>(host);
  m_pPhysical = std::make_unique<CPhysical>(*this);
  m_pLink = std::make_unique<CLink>(*this);
  m_pSession = std::make_unique<CSession>(*this);
  m_pResMng = std::make_unique<CResMng>(*this);
  m_pCaPmt = std::make_unique<CaPmt>(*this);
  m_pTrans = std::make_unique<CTrans>(*this);
  m_pGetData = std::make_unique<GetData>();
}

CCIDriver::~CCIDriver() {
  // The order is deliberate: m_pItc goes after the stack parts because CI_Error takes its time
  // from it, so a part can still report an error while it is torn down.
  m_pTrans.reset();
  m_pCaPmt.reset();
  m_pResMng.reset();
  m_pSession.reset();
  m_pLink.reset();
  m_pPhysical.reset();  // closes the slot
  m_pDriver.reset();
  m_pItc.reset();
  m_pGetData.reset();
  m_host = nullptr;
}

void CCIDriver::WriteDefaults() {
  static const DWORD kDefaults[9] = {0, 0, 0, 1, 0x0101, 0, 0, 0, 1};
  // Words are stored low byte first whatever the machine: word 4, 0x0101, becomes 01 01 00 00 at
  // offset 16. ConfigWord reads them back the same way.
  for (int i = 0; i < 9; ++i)
    for (int b = 0; b < 4; ++b) m_config[i * 4 + b] = static_cast<BYTE>(kDefaults[i] >> (8 * b));
}

DWORD CCIDriver::ConfigWord(int index) const {
  if (index < 0 || index >= 9) return 0;
  DWORD w = 0;
  for (int b = 3; b >= 0; --b) w = (w << 8) | m_config[index * 4 + b];
  return w;
}

void CCIDriver::CI_Error(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 255 characters and the terminator.
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  m_errors.Report(m_pItc->ITC_GetTime(), line);
}

time_t CCIDriver::UtcNow() { return m_env.utcNow(); }

int CCIDriver::CI_InitLib() {
  // Must come before RM_Init, which takes two of these words. It also replaces a block set
  // earlier, so CI_SetCiLibraryConfig belongs after CI_InitLib.
  WriteDefaults();
  int itc = m_pItc->ITC_Init();
  int ca = m_pCaPmt->CI_InitCaPmt();
  int physical = m_pPhysical->PHYSICAL_Init();
  int link = m_pLink->LINK_Init();
  int trans = m_pTrans->TRPT_Init();
  int session = m_pSession->SESS_Init();
  int rm = m_pResMng->RM_Init(ConfigWord(CI_CFG_HOST_CONTROL), ConfigWord(CI_CFG_LSC));
  // Set whatever the results: every part's init has run by now, and the main loop works even when
  // this method returns 0.
  m_initialised = TRUE;
  if (physical == 1 && itc && ca && link && trans && session && rm) {
    CI_TRACE("CI_InitLib: common interface ready ");
    return 1;
  }
  TraceErr("CI_InitLib: init failed ");
  return 0;
}

void CCIDriver::CI_MainLoop(DWORD now) {
  if (!m_initialised) {
    TraceErr("CIMAIN CI_MainLoop: Invalid Pointer");
    return;
  }
  // The time goes first, so that the tasks run by the scheduler see the current tick.
  m_pItc->ITC_SetTime(now);
  m_pItc->ITC_Schedule();
}

int CCIDriver::CI_GetSlotInfo(BYTE slot) {
  // Slots count from 1 here and from 0 in the callee: slot 1 is passed as 0.
  return m_pResMng->RM_GetSlotInfo(static_cast<BYTE>(slot - 1));
}

int CCIDriver::CI_ProcessPMTs(int mode) {
  if (mode == 1) m_pCaPmt->CI_DecodePMT(nullptr, 0);
  m_pCaPmt->SetProcessing(static_cast<DWORD>(mode));
  return 1;
}

int CCIDriver::CI_CloseMMI(BYTE slot) { return m_pResMng->RM_CloseMMI(slot); }

int CCIDriver::CI_EnterMenu(BYTE slot) { return m_pResMng->RM_EnterMenu(slot); }

int CCIDriver::CI_MenuAnswer(BYTE slot, BYTE choice) {
  return m_pResMng->RM_MenuAnswer(slot, choice);
}

int CCIDriver::CI_Answer(BYTE slot, const char* text, WORD length) {
  return m_pResMng->RM_Answer(slot, text, length);
}

int CCIDriver::CI_SetCiLibraryConfig(const BYTE* config) {
  if (!config) {
    TraceErr("CIMAIN CI_SetCiLibraryConfig: Invalid Pointer");
    return 0;
  }
  // The caller must supply CI_CONFIG_SIZE bytes; the values are taken unchecked. Only the card
  // manager word is handed on at once, and the two words given to RM_Init are not passed again.
  std::memcpy(m_config.data(), config, CI_CONFIG_SIZE);
  m_pPhysical->SetCardManagerStart(ConfigWord(CI_CFG_CARD_MANAGER_START));
  CI_TRACE("CI_SetCiLibraryConfig: CaPmtControl = 0x%X", ConfigWord(CI_CFG_CA_PMT_CONTROL));
  return 1;
}

int CCIDriver::CI_GetCiLibraryConfig(BYTE* config) const {
  if (!config) return 0;
  std::memcpy(config, m_config.data(), CI_CONFIG_SIZE);
  return 1;
}

int CCIDriver::CI_RequestServiceDecoding(int mode, WORD programNumber, const WORD* pids) {
  return m_pCaPmt->CI_SetCiService(mode, programNumber, pids);
}

WORD CCIDriver::CI_DecodePMT(const BYTE* data, WORD length) {
  return m_pCaPmt->CI_DecodePMT(data, length);
}

WORD CCIDriver::CI_MessageHandler(BYTE slot, BYTE type, const BYTE* data, WORD length) {
  if (!m_host) {
    TraceErr("CIMAIN CI_MessageHandler: Invalid Pointer");
    return 0;
  }
  return m_host->CI_MessageHandler(slot, type, data, length);
}

int CCIDriver::CI_TransportLink(WORD slotId, bool up) {
  ITC_Msg msg;
  msg.code = up ? TP_CONNECT : TP_DISCONNECT;
  msg.length = 2;
  msg.slotId = slotId;
  return m_pItc->ITC_MsgSend(CiRoute(CI_TASK_LINK, CI_TASK_TRANSPORT), std::move(msg));
}

int CCIDriver::CI_ReceiveTpdu(WORD slotId, BYTE tcid, const BYTE* tpdu, WORD length) {
  if (!tpdu || length == 0) {
    TraceErr("CIMAIN CI_ReceiveTpdu: empty TPDU dropped");
    return 0;
  }
  ITC_Msg msg;
  msg.code = TP_TPDU;
  // A fixed value, not the TPDU's size, which travels with msg.data.
  msg.length = 12;
  msg.slotId = slotId;
  msg.tcid = tcid;
  // Copied into the message, so the caller may reuse its buffer as soon as this returns.
  msg.data.assign(tpdu, tpdu + length);
  return m_pItc->ITC_MsgSend(CiRoute(CI_TASK_LINK, CI_TASK_TRANSPORT), std::move(msg));
}
