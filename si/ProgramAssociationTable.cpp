/*
 * Flattens the program loops of all PAT sections into parallel arrays, where one index stands for
 * one entry. parseTable counts first, sizes the arrays, fills them, notes the network entry and,
 * if the controller asks for it, sorts by PMT PID.
 */
#include "si/ProgramAssociationTable.h"

#include <algorithm>
#include <numeric>

#include "foundation/Trace.h"
#include "platform/ts/Psi.h"
#include "si/SILibController.h"
#include "si/SiText.h"

using platform::ts::PatLoop;

void CProgramAssociationTable::parseTable() {
  if (m_pSectionPayload.empty()) {
    TraceMsg("CProgramAssociationTable::parseTable() m_pSectionPayload = NULL");
    return;
  }
  size_t count = 0;
  forEachSection([&](const BYTE* data, size_t length) { count += PatLoop(data, length).Count(); });
  m_iNumberOfServices = static_cast<LONG>(count);
  if (count == 0) return;

  m_pProgramNumber.reserve(count);
  m_pProgramMapPID.reserve(count);
  // The scan arrays share the index of the program entries. Sorting does not move them, which is
  // harmless only because they are all 0 at that point.
  m_pScanningPID.assign(count, 0);
  m_pPIDIsOpen.assign(count, 0);
  m_pStartTimeScanning.assign(count, 0);
  forEachSection([&](const BYTE* data, size_t length) {
    for (const platform::ts::PatEntry& e : PatLoop(data, length)) {
      m_pProgramNumber.push_back(e.programNumber);
      m_pProgramMapPID.push_back(e.pid);
    }
  });
  for (size_t i = 0; i < count; ++i) {
    // Program number 0 carries the network PID instead of a PMT PID; the last such entry counts.
    if (m_pProgramNumber[i] == 0) {
      m_bHasNetworkPID = TRUE;
      m_wNetworkPID = m_pProgramMapPID[i];
    }
  }
  if (glbSILibController.m_bSortServices) {
    TraceImportant("CProgramAssociationTable::parseTable() sort services by PMT PID");
    sortByPid();
  }
}

// Entries stay pairs: sorting the PIDs alone would give programs the PMT of another.
void CProgramAssociationTable::sortByPid() {
  // Sorts indices, then copies both arrays in that order: PIDs 300, 100, 200 give the order 1, 2,
  // 0. Entries with equal PIDs keep their PAT order.
  std::vector<size_t> order(m_pProgramNumber.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return m_pProgramMapPID[a] < m_pProgramMapPID[b]; });
  std::vector<WORD> numbers, pids;
  for (size_t i : order) {
    numbers.push_back(m_pProgramNumber[i]);
    pids.push_back(m_pProgramMapPID[i]);
  }
  m_pProgramNumber.swap(numbers);
  m_pProgramMapPID.swap(pids);
}

void CProgramAssociationTable::appendText(std::string& out) const {
  out += "Program Association Table:\r\n";
  appendFixedLines(out);
  if (DumpLevel() > 1) {
    si::AppendFormat(out, "    Number of Services: \t%d\r\n", m_iNumberOfServices);
    for (size_t i = 0; i < m_pProgramNumber.size(); ++i)
      si::AppendFormat(out, "    %3d:  Program Number: %4d  Program Map PID: %4d\r\n",
                       static_cast<int>(i), m_pProgramNumber[i], m_pProgramMapPID[i]);
  }
  out += "\r\n";
}
