// The resource manager task: decides which resources the host offers and which sessions may
// open, keeps the table of open sessions, dispatches received APDUs to the resources, runs the
// resources' timers, tracks the module's presence, menu title and CA system ids, and reports
// them to the host front as host messages.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "driver/ci/CiDefs.h"

class CCIDriver;
class CResources;
class CMmi;
struct CiApdu;

// Resource classes (identifier bits 16 to 29).
enum : WORD {
  RES_CLASS_RM = 0x01,
  RES_CLASS_AI = 0x02,
  RES_CLASS_CA = 0x03,
  RES_CLASS_CP = 0x04,
  RES_CLASS_AUTH = 0x10,
  RES_CLASS_HC = 0x20,
  RES_CLASS_DT = 0x24,
  RES_CLASS_MMI = 0x40,
  RES_CLASS_LSC = 0x60,
};

// Session open status bytes.
enum : BYTE {
  SS_STATUS_OK = 0x00,
  SS_STATUS_NOT_EXISTING = 0xF0,
  SS_STATUS_NO_SESSION = 0xF1,
  SS_STATUS_BAD_VERSION = 0xF2,
  SS_STATUS_BUSY = 0xF3,
};

// Timer actions of the resources.
enum : WORD { RM_TIMER_OSD_OFF = 1, RM_TIMER_DATE_TIME = 3 };

class CResMng {
 public:
  static constexpr int kSessions = 32;
  static constexpr int kTimers = 64;
  static constexpr int kEntries = 11;
  static constexpr size_t kHostBuffer = 2048;
  static constexpr size_t kMaxCaIds = 255;  // the slot report counts them in one byte

  enum : BYTE { MODULE_REMOVED = 0, MODULE_INSERTED = 1, MODULE_INFO = 2, MODULE_UNKNOWN = 0xFF };

  explicit CResMng(CCIDriver& owner);
  virtual ~CResMng();
  CResMng(const CResMng&) = delete;
  CResMng& operator=(const CResMng&) = delete;

  int RM_Init(DWORD word5, DWORD word6);
  int RM_ProcessMsg(int eventType, BYTE route, ITC_Msg& msg);

  // --- library operations (slot numbers as named) ---
  int RM_GetSlotInfo(BYTE slot0);
  int RM_EnterMenu(BYTE slot1);
  int RM_CloseMMI(BYTE slot1);
  int RM_MenuAnswer(BYTE slot1, BYTE choice);
  int RM_Answer(BYTE slot1, const char* text, WORD length);
  // Sends the CA PMT on every conditional access session of the slot; 1 when one got it.
  int RM_SetCaPmt(BYTE slot0, const BYTE* caPmt, size_t length);

  // --- used by the resources ---
  // Queues the APDU for the session task; false (traced) when it cannot be.
  bool RM_Send_Msg(WORD ssnb, const BYTE* apdu, size_t length);
  bool RM_Send_Msg(WORD ssnb, const CiBlock& apdu) { return RM_Send_Msg(ssnb, apdu.data(), apdu.size()); }
  void RM_CloseSession(WORD ssnb);
  WORD RM_Set_Timer(DWORD ms, WORD ssnb, WORD action);
  void RM_Kill_Timer(WORD id);
  // 1-based slot number of the module that carries the session.
  BYTE RM_GetSlotIdFromSsnb(WORD ssnb) const;
  // Hands a host message to the host front: the record, zero-filled up to `passLength`.
  void HostMessage(BYTE slot1, const BYTE* record, size_t recordLength, size_t passLength);
  // The first session of a resource class on a 1-based slot; 0 when none.
  WORD FindSession(WORD resClass, BYTE slot1) const;
  WORD SessionClass(WORD ssnb) const;
  bool Offered(int entry) const { return m_entries[entry].identifier != 0; }
  DWORD OfferedIdentifier(int entry) const { return m_entries[entry].identifier; }
  void SetDateTimeTimer(WORD ssnb, WORD id);

  // --- slot record ---
  BYTE ModuleState() const { return m_moduleState; }
  void SetModuleState(BYTE state) { m_moduleState = state; }
  const std::string& MenuTitle() const { return m_title; }
  void SetMenuTitle(std::string title) { m_title = std::move(title); }
  const std::vector<WORD>& CaSystemIds() const { return m_caIds; }
  void SetCaSystemIds(std::vector<WORD> ids) { m_caIds = std::move(ids); }
  bool MmiSwitch() const { return m_mmiSwitch != 0; }
  void SetMmiSwitch(bool on);

  CCIDriver& Owner() { return m_owner; }
  CMmi& Mmi() { return *m_mmi; }

 private:
  struct Timer {
    WORD id = 0;
    WORD ssnb = 0;
    WORD action = 0;
  };
  struct Entry {
    DWORD identifier = 0;
    WORD sessions = 0;  // count, or busy flag of single-session resources
  };
  struct Session {
    DWORD resource = 0;
    WORD tcid = 0;
  };

  void RM_State(ITC_Msg& msg);
  void OnOpenRequest(const ITC_Msg& msg);
  int EntryOfRequest(DWORD resource, const char*& name);
  BYTE Admit(int entry, DWORD resource);
  // resource: the identifier the session is opened with (0: the one the module asked for).
  void SendOpenResponse(WORD ssnb, BYTE status, DWORD resource = 0);
  void OnOpened(const ITC_Msg& msg);
  void OnApdu(ITC_Msg& msg);
  void OnInserted(const ITC_Msg& msg);
  void OnRemoved(const ITC_Msg& msg);
  void RM_Timer_Action(WORD id);
  void RM_FreeResource(WORD ssnb);
  int EntryOfClass(DWORD resource) const;
  bool ToSession(ITC_Msg&& msg);

  CCIDriver& m_owner;
  std::unique_ptr<CResources> m_resources;
  std::unique_ptr<CMmi> m_mmi;
  int m_mmiSwitch = 1;
  std::array<Timer, kTimers> m_timers;
  BYTE m_moduleState = MODULE_UNKNOWN;
  std::string m_title;
  std::vector<WORD> m_caIds;
  std::array<Entry, kEntries> m_entries;
  std::array<WORD, kSessions + 1> m_dateTimeTimers{};
  std::array<Session, kSessions + 1> m_sessions;  // by session number, 1..32
  std::array<BYTE, kHostBuffer> m_hostBuffer{};
  DWORD m_word6 = 0;
};
