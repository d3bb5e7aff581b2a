// The CA PMT layer: keeps the services to descramble, turns each service's PMT section into a
// ca_pmt APDU carrying the CA descriptors the module can use, and hands it to the resource
// manager for the module's conditional access sessions. PMT sections come from the broadcast:
// the whole section is checked before anything of it is used.
#pragma once

#include <array>
#include <vector>

#include "driver/ci/CiDefs.h"

class CCIDriver;

// ca_pmt_list_management and ca_pmt_cmd_id values.
enum : BYTE { CA_LIST_ONLY = 3, CA_LIST_ADD = 4, CA_LIST_UPDATE = 5 };
enum : BYTE { CA_CMD_OK_DESCRAMBLING = 1, CA_CMD_QUERY = 3, CA_CMD_NOT_SELECTED = 4 };

class CaPmt {
 public:
  static constexpr int kServices = 4;
  static constexpr size_t kMaxSection = 1024;
  static constexpr size_t kBuildArea = 2048;
  static constexpr int kMaxPids = 32;

  explicit CaPmt(CCIDriver& owner) : m_owner(owner) {}
  virtual ~CaPmt() = default;
  CaPmt(const CaPmt&) = delete;
  CaPmt& operator=(const CaPmt&) = delete;

  int CI_InitCaPmt();
  // mode 0 stops the program, any other mode starts it; pids ends with 0xFFFF (nullptr: none).
  int CI_SetCiService(int mode, WORD programNumber, const WORD* pids);
  void SetProcessing(DWORD mode) { m_processing = mode; }
  // 1 when a CA PMT was generated from the section; data nullptr forgets the versions seen.
  WORD CI_DecodePMT(const BYTE* data, WORD length);
  void CI_DumpCaPmtReply(const BYTE* body, size_t length);

  // How CA descriptors are chosen for a CaPmtControl value (internal).
  struct Selection;

  // The ca_pmt APDU built last (also when the policy did not send it).
  const std::vector<BYTE>& LastCaPmt() const { return m_last; }

 private:
  struct Service {
    WORD programNumber = 0;
    DWORD state = 0;  // 0 free, 1 requested, 2 PMT received
    std::vector<WORD> pids;
    BYTE version = 0xFF;
    std::vector<BYTE> pmt;
  };

  int CI_GenerateCaPmt(BYTE listManagement, const std::vector<BYTE>& section);
  int CI_SendEmptyCaPmt(int index);
  int Build(const std::vector<BYTE>& section, BYTE listManagement, BYTE version,
            const Selection& selection, bool& holdsCa);
  bool Matches(const BYTE* descriptor) const;
  void PutDescriptors(std::vector<BYTE>& out, const BYTE* loop, size_t length,
                      const Selection& selection, bool program, bool& holdsCa);
  int InUse() const;
  int Find(WORD programNumber) const;
  void Send();

  CCIDriver& m_owner;
  std::array<Service, kServices> m_services;
  DWORD m_processing = 0;
  DWORD m_serviceMode = 0;
  BYTE m_firstVersion = 0xFF;
  std::vector<BYTE> m_last;
};
