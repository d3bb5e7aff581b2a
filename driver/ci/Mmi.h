// The host side of the MMI resource: display control, enquiries, menus and lists (also when
// the module sends them, or their texts, in parts), close_mmi, and the user's answers.
// Malformed MMI objects produce no host message and no answer to the module.
#pragma once

#include <vector>

#include "driver/ci/CiDefs.h"

class CResMng;
struct CiApdu;

class CMmi {
 public:
  // Current MMI objects.
  enum : BYTE {
    OBJ_NONE = 0,
    OBJ_MENU = 2,
    OBJ_LIST = 3,
    OBJ_ENQUIRY = 5,
    OBJ_LIST_ASSEMBLY = 7,
    OBJ_MENU_ASSEMBLY = 8,
  };
  static constexpr size_t kMaxObject = 2048;  // menus and lists of 2048 bytes or more are refused

  explicit CMmi(CResMng& rm) : m_rm(rm) {}

  void Reset();
  void SessionEnded(WORD ssnb);
  // An MMI APDU (tag 9F88xx); `raw` / `rawLength` is the whole APDU.
  void OnApdu(WORD ssnb, const CiApdu& apdu, const BYTE* raw, size_t rawLength);
  // The user's answers on the MMI session; then the input-complete host message.
  int Answer(WORD ssnb, BYTE slot1, const char* text, WORD length);
  int MenuAnswer(WORD ssnb, BYTE slot1, BYTE choice);

  BYTE CurrentObject() const { return m_object; }
  BYTE Mode() const { return m_mode; }

 private:
  void DisplayControl(WORD ssnb, const CiApdu& apdu);
  void Enquiry(WORD ssnb, const CiApdu& apdu);
  void More(WORD ssnb, const CiApdu& apdu, bool list);
  void Last(WORD ssnb, const CiApdu& apdu, const BYTE* raw, size_t rawLength, bool list);
  bool DecodeListMenu(WORD ssnb, const BYTE* apdu, size_t length, bool list);
  void CloseMmi(WORD ssnb, const CiApdu& apdu);
  void InputComplete(BYTE slot1);
  void EndAssembly();

  CResMng& m_rm;
  BYTE m_mode = 0;
  BYTE m_object = OBJ_NONE;
  WORD m_objectSession = 0;
  std::vector<BYTE> m_assembly;
};
