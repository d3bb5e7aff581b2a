// The section collector: receives every section the section filter delivers, reads its header,
// recognises sections it already holds, checks the CRC-32 of the others, gathers the sections
// of one table version in a section tree node, and hands each complete table to the SI
// controller.
// There is one collector in the process, glbSectionCollector.
//
// Threads: OnDataArrival runs on the section filter's delivery thread and holds the SI
// controller's lock while it works on a section, so Reset from a client's thread never meets
// it half-way; only a repeat of a table held complete is recognised, and dropped, without the
// lock. SetSectionFilter runs on the graph's thread, without the controller's lock.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <unordered_map>

#include "platform/core/Types.h"
#include "si/DVBTSFilter.h"
#include "si/SectionTree.h"

class CSectionCollector : public CDVBTSFilter {
 public:
  CSectionCollector() = default;
  // Frees the trees without the controller's lock (which may be gone at process exit).
  virtual ~CSectionCollector() = default;

  // The function registered with the section filter: hands the section to
  // glbSectionCollector.OnDataArrival, ignoring the context.
  static void OnSectionCallback(const BYTE* section, DWORD length, uintptr_t context);

  // Processes one section (table id byte through CRC_32). Bad sections are dropped: a wrong
  // CRC silently, a length that does not fit the bytes received with a trace.
  void OnDataArrival(const BYTE* data, DWORD length);

  // Takes the graph's section filter (registers the callback), or with nullptr gives the held
  // one back (stops the callbacks, waiting for a running one, and removes all filters). A
  // different filter replaces the held one, which is given back first. Returns 1. Must be
  // called without the SI controller's lock.
  BOOL SetSectionFilter(ISectionFilterObject* filterObject);

  // Registers OnSectionCallback with the held filter. 0, or SIFI_E_POINTER (traced) when the
  // filter has no interface and none is held.
  LONG SetCallback();
  // Stops the callbacks (waits until none runs), removes all filters and lets the filter go.
  LONG ReleaseCallback();

  void SetTag(DWORD tag) { m_iTag = tag; }
  // Deletes every section tree node and stops collecting (m_bIsStarted 0).
  void Reset();

  // Number of tables held (diagnostics and tests).
  size_t GetTreeCount() const { return m_pTrees.size(); }

  // 1 while at least one scan runs since the last stop; sections are dropped while 0.
  std::atomic<BOOL> m_bIsStarted{FALSE};

  // Reads and checks the header; FALSE (traced) when the section is shorter than its header or
  // than its section_length says.
  static BOOL parseHeader(const BYTE* data, DWORD length, SectionHeader& header);
  // CRC-32/MPEG-2 over the section, its CRC field included; the time and status tables (TDT,
  // RST, ST, DIT) and short private sections carry none.
  static BOOL SectionCrcCheck(const BYTE* data, DWORD length);

 private:
  CSectionTree* findNode(const SectionHeader& header) const;
  BOOL checkSectionAlreadyReceived(const SectionHeader& header) const;
  CSectionTree* addSectionToTree(const SectionHeader& header, const BYTE* payload);
  void dispatch(CSectionTree& node);
  // The tables held complete, readable without the lock (the lock's holder writes them).
  bool IsHeldComplete(const SectionHeader& header) const;
  void RememberComplete(const CSectionTree& node);
  void ForgetComplete(BYTE tableId, WORD extension);

  DWORD m_iTag = 0;  // passed unchanged with every complete table
  // The node of each table (table id and extension), holding the sections of the version last
  // seen: a new version's node replaces the older one.
  std::unordered_map<DWORD, std::unique_ptr<CSectionTree>> m_pTrees;
  // Most sections of a stream repeat a complete table: each slot (by table id and extension)
  // holds the key, version and last section number of a complete node, or 0.
  static constexpr size_t kCompleteSlots = 1024;
  std::array<std::atomic<uint64_t>, kCompleteSlots> m_complete{};
};

extern CSectionCollector glbSectionCollector;
