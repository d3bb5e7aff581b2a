// Takes the sections of chosen PIDs out of a transport stream (188-byte packets), so tests
// and benchmarks can use tables a real encoder muxed. Packets and sections are read by the
// media layer's own parser and section assembler: packets out of sync, with a continuity gap
// or with a bad pointer field lose only the section they carried.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Types.h"
#include "platform/ts/SectionAssembler.h"

class TsSectionExtractor {
 public:
  struct Section {
    WORD m_wPid;
    std::vector<BYTE> m_Bytes;  // table id through CRC_32
  };

  explicit TsSectionExtractor(std::set<WORD> pids) : m_Pids(std::move(pids)) {}
  TsSectionExtractor(const TsSectionExtractor&) = delete;
  TsSectionExtractor& operator=(const TsSectionExtractor&) = delete;

  void Feed(const BYTE* data, size_t length);
  const std::vector<Section>& Sections() const { return m_Sections; }
  // The sections in arrival order, each distinct one once.
  std::vector<Section> DistinctSections() const;

  static bool ReadFile(const std::string& path, std::vector<BYTE>& bytes);

 private:
  // One PID's assembly; it files each whole section in the extractor's list.
  struct PidState final : platform::ts::SectionSink {
    PidState(TsSectionExtractor& owner, WORD pid)
        : m_Owner(owner), m_wPid(pid), m_Assembler(owner.m_Errors) {}
    void OnSection(const uint8_t* section, size_t size, bool discontinuity) override;

    TsSectionExtractor& m_Owner;
    WORD m_wPid;
    platform::ts::SectionAssembler m_Assembler;
    int m_iContinuity = -1;
  };
  void packet(const BYTE* p);

  std::set<WORD> m_Pids;
  std::atomic<uint64_t> m_Errors{0};
  std::unordered_map<WORD, PidState> m_State;  // nodes stay put: the assemblers hold sinks
  std::vector<Section> m_Sections;
};
