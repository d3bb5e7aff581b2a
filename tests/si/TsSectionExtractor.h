// Takes the sections of chosen PIDs out of a transport stream (188-byte packets), so tests
// and benchmarks can use tables a real encoder muxed. Packets out of sync, with a continuity
// gap or with a bad pointer field lose only the section they carried.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Types.h"

class TsSectionExtractor {
 public:
  struct Section {
    WORD m_wPid;
    std::vector<BYTE> m_Bytes;  // table id through CRC_32
  };

  explicit TsSectionExtractor(std::set<WORD> pids) : m_Pids(std::move(pids)) {}

  void Feed(const BYTE* data, size_t length);
  const std::vector<Section>& Sections() const { return m_Sections; }
  // The sections in arrival order, each distinct one once.
  std::vector<Section> DistinctSections() const;

  static bool ReadFile(const std::string& path, std::vector<BYTE>& bytes);

 private:
  struct PidState {
    std::vector<BYTE> m_Buffer;
    bool m_bCollecting = false;
    int m_iContinuity = -1;
  };
  void packet(const BYTE* p);
  void append(PidState& state, WORD pid, const BYTE* data, size_t length);

  std::set<WORD> m_Pids;
  std::unordered_map<WORD, PidState> m_State;
  std::vector<Section> m_Sections;
};
