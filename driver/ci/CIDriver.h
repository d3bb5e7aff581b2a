// The EN 50221 Common Interface stack: one object owns the queues and timers, the DRV layer, the
// five protocol tasks (physical, link, transport, session, resource manager with its
// resources) and the CA PMT layer, and offers the library interface (CI_*) that the host front
// calls.
//
// The stack has no threads and no locks. The host front calls CI_MainLoop every 10 ms from its
// CI worker and every other CI_* operation from any thread, all under its own stack lock, so
// the stack runs on one thread at a time. It never waits inside a call: the time a module is
// given (its reset, its settling, a busy module) passes in states with deadlines on the clock
// CI_MainLoop brings, so the rounds and the other callers go on meanwhile.
#pragma once

#include <array>
#include <ctime>
#include <functional>
#include <memory>

#include "driver/ci/CiDefs.h"
#include "driver/ci/CiErrorLog.h"
#include "foundation/Trace.h"

class CCiHost;
class CItcHlp;
class CDriver;
class CPhysical;
class CLink;
class CSession;
class CResMng;
class CaPmt;
class CTrans;
class GetData;

// What the stack and its host front take from their surroundings; tests inject both.
struct CiEnvironment {
  std::function<void(DWORD ms)> sleep;  // the host front's pauses; default: the platform sleep
  std::function<time_t()> utcNow;       // default: the system clock (date_time)
};

// The library configuration: nine little-endian 32-bit words.
constexpr int CI_CONFIG_SIZE = 36;
enum CiConfigWord : int {
  CI_CFG_STORED0 = 0,
  CI_CFG_CARD_MANAGER_START = 1,
  CI_CFG_TS_ROUTING = 2,
  CI_CFG_CA_PMT_CONTROL = 3,
  CI_CFG_HOST_CONTROL = 5,
  CI_CFG_LSC = 6,
};

class CCIDriver {
 public:
  // The host receives the host messages and performs the DRV layer's physical access; it must
  // outlive the stack. Builds every part; nothing runs before CI_InitLib.
  explicit CCIDriver(CCiHost* host, CiEnvironment environment = {});
  ~CCIDriver();
  CCIDriver(const CCIDriver&) = delete;
  CCIDriver& operator=(const CCIDriver&) = delete;

  // --- library interface (slots are 1-based) ---
  // Writes the configuration defaults and initialises every part. 1 when all succeeded.
  int CI_InitLib();
  // One scheduler round at the host's millisecond clock `now`.
  void CI_MainLoop(DWORD now);
  int CI_GetSlotInfo(BYTE slot);
  int CI_ProcessPMTs(int mode);
  int CI_CloseMMI(BYTE slot);
  int CI_EnterMenu(BYTE slot);
  int CI_MenuAnswer(BYTE slot, BYTE choice);
  int CI_Answer(BYTE slot, const char* text, WORD length);
  int CI_SetCiLibraryConfig(const BYTE* config);  // CI_CONFIG_SIZE bytes
  int CI_GetCiLibraryConfig(BYTE* config) const;  // CI_CONFIG_SIZE bytes
  // Start (mode non-zero) or stop (mode 0) descrambling of a program; pids is a list ended by
  // 0xFFFF, or nullptr for none.
  int CI_RequestServiceDecoding(int mode, WORD programNumber, const WORD* pids);
  // Hands a PMT section to the CA PMT layer; data nullptr forgets the versions seen.
  WORD CI_DecodePMT(const BYTE* data, WORD length);

  // --- hosts that join at the transport layer ---
  // With `on`, the card manager, the physical task and the link's framing rest: the host
  // reports the module's link with CI_TransportLink, hands every TPDU it reads (with its tcid)
  // to CI_ReceiveTpdu, and gets the stack's TPDUs through CCiHost::TpduWrite.
  void CI_SetTransportOnly(bool on) { m_transportOnly = on; }
  bool TransportOnly() const { return m_transportOnly; }
  int CI_TransportLink(WORD slotId, bool up);
  int CI_ReceiveTpdu(WORD slotId, BYTE tcid, const BYTE* tpdu, WORD length);

  // --- used by the parts ---
  CCiHost* Host() { return m_host; }
  WORD CI_MessageHandler(BYTE slot, BYTE type, const BYTE* data, WORD length);
  // An error line of a task that a misbehaving module can bring about again and again: traced
  // once, its repeats counted (CCiErrorLog). CI_FlushErrors traces the counts so far.
  void CI_Error(const char* format, ...) LUMIVOX_PRINTF(2, 3);
  void CI_FlushErrors() { m_errors.Flush(); }
  DWORD ConfigWord(int index) const;
  time_t UtcNow();
  BOOL IsInitialised() const { return m_initialised; }

  CItcHlp& Itc() { return *m_pItc; }
  CDriver& Driver() { return *m_pDriver; }
  CPhysical& Physical() { return *m_pPhysical; }
  CLink& Link() { return *m_pLink; }
  CSession& Session() { return *m_pSession; }
  CResMng& ResMng() { return *m_pResMng; }
  CTrans& Trans() { return *m_pTrans; }
  CaPmt& CaPmtLayer() { return *m_pCaPmt; }
  GetData& Reader() { return *m_pGetData; }

 private:
  void WriteDefaults();

  BOOL m_initialised = FALSE;
  bool m_transportOnly = false;
  std::array<BYTE, CI_CONFIG_SIZE> m_config{};
  CCiHost* m_host;
  CiEnvironment m_env;
  CCiErrorLog m_errors;
  // Declared in the order of construction; members are destroyed in reverse.
  std::unique_ptr<CItcHlp> m_pItc;
  std::unique_ptr<CDriver> m_pDriver;
  std::unique_ptr<CPhysical> m_pPhysical;
  std::unique_ptr<CLink> m_pLink;
  std::unique_ptr<CSession> m_pSession;
  std::unique_ptr<CResMng> m_pResMng;
  std::unique_ptr<CaPmt> m_pCaPmt;
  std::unique_ptr<CTrans> m_pTrans;
  std::unique_ptr<GetData> m_pGetData;
};
