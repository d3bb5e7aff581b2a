// The session task: opens the sessions the module requests (asking the resource manager),
// carries APDUs inside session_number SPDUs, closes sessions on either side's request, and
// reports transport connections that appear or vanish.
#pragma once

#include <array>

#include "driver/ci/CiDefs.h"

class CCIDriver;

enum : BYTE {
  SPDU_SESSION_NUMBER = 0x90,
  SPDU_OPEN_REQUEST = 0x91,
  SPDU_OPEN_RESPONSE = 0x92,
  SPDU_CREATE_REQUEST = 0x93,
  SPDU_CREATE_RESPONSE = 0x94,
  SPDU_CLOSE_REQUEST = 0x95,
  SPDU_CLOSE_RESPONSE = 0x96,
};

// A decoded SPDU.
struct SpduView {
  BYTE tag = 0;
  WORD ssnb = 0;
  DWORD resource = 0;
  BYTE status = 0;
  const BYTE* apdu = nullptr;  // session_number: the APDU after the header
  size_t apduLength = 0;
};

class CSession {
 public:
  static constexpr int kSessions = 32;
  static constexpr int kTimerCells = 16;
  static constexpr DWORD kCloseWaitMs = 1000;
  enum : BYTE { SS_FREE = 1, SS_IDLE = 2, SS_ACTIVE = 4, SS_OPENING = 5, SS_CLOSING = 6 };

  explicit CSession(CCIDriver& owner) : m_owner(owner) {}
  virtual ~CSession() = default;
  CSession(const CSession&) = delete;
  CSession& operator=(const CSession&) = delete;

  int SESS_Init();
  int SESS_ProcessMsg(int eventType, BYTE route, ITC_Msg& msg);

  // SPDU coder: session_number (with the APDU), open_session_response, close_session_request
  // and close_session_response. Returns the SPDU length or -1.
  static int SESS_Code(BYTE tag, WORD ssnb, BYTE status, DWORD resource, const BYTE* apdu,
                       size_t apduLength, CiBlock& out);
  // Returns the SPDU length, -2 for a wrong length byte or total, -1 for another tag.
  static int SESS_Decode(const BYTE* data, size_t length, SpduView& out);

  BYTE SessionState(WORD ssnb) const;
  int SessionCount() const { return m_used; }

 private:
  struct Entry {
    BYTE state = SS_FREE;
    BYTE tcid = 0;
    WORD timerId = 0;
    DWORD resource = 0;
  };
  // What a session runs with: a message code or an SPDU tag, and its data.
  struct Input {
    BYTE code = 0;
    BYTE status = 0;
    DWORD resource = 0;  // RM_OPEN_SS_RSP: the identifier the host opens the session with
    const SpduView* spdu = nullptr;
    CiBlock* apdu = nullptr;
  };

  void SESS_State(int eventType, ITC_Msg& msg);
  void OnTcDeleted(BYTE tcid);
  void OnSpdu(ITC_Msg& msg);
  void OnResMng(ITC_Msg& msg);
  void SESS_NotOpen(BYTE tcid, DWORD resource);
  void Run(int index, Input& in);
  void Idle(int index, Entry& e, Input& in);
  void Open(int index, Entry& e, Input& in);
  void Active(int index, Entry& e, Input& in);
  void Close(int index, Entry& e, Input& in);
  void FreeEntry(int index);
  WORD SESS_Set_Timer(DWORD ms);
  void SESS_Kill_Timer(Entry& e);

  bool SendSpdu(BYTE tcid, CiBlock&& spdu);
  bool ToResMng(ITC_Msg&& msg);
  void ReportClosed(WORD ssnb, BYTE tcid);

  CCIDriver& m_owner;
  std::array<Entry, kSessions> m_entries;
  std::array<WORD, kTimerCells> m_timers{};
  int m_used = 0;
};
