// The host side of the resources other than the MMI: resource manager (profiles), application
// information, conditional access support, host control, date-time and low-speed
// communications. Each handler answers the module's APDU on its session and turns what the
// application must see into host messages. Bodies come from the module: every field is
// checked against the body length first.
#pragma once

#include "driver/ci/CiDefs.h"

class CResMng;
struct CiApdu;

class CResources {
 public:
  explicit CResources(CResMng& rm) : m_rm(rm) {}

  // Handles a non-MMI APDU; false when the tag has no handler.
  bool OnApdu(WORD ssnb, const CiApdu& apdu);
  // date_time with the current UTC time.
  void SendDateTime(WORD ssnb);

 private:
  void Profile(WORD ssnb);
  void ApplicationInfo(WORD ssnb, const CiApdu& apdu);
  void CaInfo(WORD ssnb, const CiApdu& apdu);
  void DateTimeEnquiry(WORD ssnb, const CiApdu& apdu);
  bool HostControl(WORD ssnb, const CiApdu& apdu);
  bool LowSpeed(WORD ssnb, const CiApdu& apdu);
  void Reply(WORD ssnb, DWORD tag, const BYTE* body, size_t length);

  CResMng& m_rm;
};
