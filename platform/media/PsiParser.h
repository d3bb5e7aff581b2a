// "Zorb PSI": learns the program list from the PAT and PMT sections on its input (a
// demultiplexer pin mapped as PSI). It maps PID 0 and the PMT PIDs of the PAT on that pin on
// its own. Sections are parsed on the streaming thread; the list is read through IProgramList.
#pragma once

#include <mutex>
#include <vector>

#include "platform/media/Component.h"
#include "platform/media/IProgramList.h"
#include "platform/ts/Section.h"
#include "platform/media/UpstreamPids.h"

namespace platform::media {

class PsiParser : public Component, public IProgramList {
 public:
  // A PAT may list more programs, but more PMT PIDs are not followed.
  static constexpr size_t kMaxPrograms = 256;

  PsiParser();

  Pin* Input() const { return m_input; }

  std::vector<ProgramInfo> GetPrograms() const override;
  int32_t GetTransportStreamId() const override;
  void ResetPrograms() override;

  void Receive(Pin& input, const Sample& sample) override;
  void Connected(Pin& pin) override;
  void Disconnected(Pin& pin) override;

 private:
  void OnPat(const ts::LongSection& pat);
  void OnPmt(uint16_t pid, const ts::LongSection& pmt);
  void WantPids();  // m_lock held

  Pin* m_input;
  mutable std::mutex m_lock;
  std::vector<ProgramInfo> m_programs;
  int32_t m_tsId = -1;
  int32_t m_patVersion = -1;
  UpstreamPids m_upstream{PidMappingType::Psi};
};

}  // namespace platform::media
