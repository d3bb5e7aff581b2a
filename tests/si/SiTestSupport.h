// Helpers of the SI tests: hand-built sections with a valid CRC, a fake section filter that
// records what the controller asks of it and delivers sections like the real one, a client
// that records its notifications, and a fixture that leaves the SI globals clean.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "si/ApplicationBase.h"
#include "si/IZorbSiFi.h"
#include "si/SectionFilterObject.h"

namespace si_test {

using Bytes = std::vector<BYTE>;

// A long-form section (syntax indicator 1) with the CRC appended.
Bytes LongSection(BYTE tableId, WORD extension, BYTE version, BYTE sectionNumber,
                  BYTE lastSectionNumber, const Bytes& payload);
// A short-form section (TDT, RST, DIT): table id, length and body, no CRC.
Bytes ShortSection(BYTE tableId, const Bytes& body);
// Replaces the last four bytes by the CRC of the bytes before them.
void FixCrc(Bytes& section);

struct PatEntry {
  WORD m_wProgramNumber;
  WORD m_wPid;
};
Bytes PatPayload(const std::vector<PatEntry>& entries);
Bytes Pat(WORD tsid, BYTE version, const std::vector<PatEntry>& entries);

struct PmtStream {
  BYTE m_cType;
  WORD m_wPid;
  Bytes m_Descriptors;
};
Bytes PmtPayload(WORD pcrPid, const Bytes& programInfo, const std::vector<PmtStream>& streams);
Bytes Pmt(WORD programNumber, BYTE version, const std::vector<PmtStream>& streams);

// One descriptor: tag, length, body.
Bytes Descriptor(BYTE tag, const Bytes& body);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Text(const std::string& text);

// Stands in for the "Zorb SI" component. Deliver() plays the delivery thread: a section
// reaches the registered callback when one of the filters (or the PMT list) admits it.
class FakeSectionFilter : public IZorbSiFi, public ISectionFilterObject {
 public:
  struct Filter {
    WORD m_wPid;
    BYTE m_cTableID;
    BYTE m_cMask;
    bool operator==(const Filter&) const = default;
  };

  IZorbSiFi* QueryZorbSiFi() override { return m_bHasInterface ? this : nullptr; }

  LONG SetSectionCallback(SectionCallback callback, uintptr_t context) override;
  LONG SetPMTPIDList(const DWORD* pids, DWORD count) override;
  LONG AddFilter(WORD pid, const BYTE* tableId, const BYTE* mask, DWORD count) override;
  LONG RemoveFilter(WORD pid) override;
  LONG ResetFilters() override;

  // TRUE when a filter admitted the section and a callback took it.
  bool Deliver(WORD pid, const Bytes& section);

  std::vector<Filter> Filters() const;
  std::vector<DWORD> PmtList() const;
  bool HasCallback() const;
  int ResetCount() const;
  // Called (without the fake's lock) when a null callback starts waiting for a running one.
  void OnNullCallbackWaiting(void (*hook)()) { m_pfnWaitingHook = hook; }

  bool m_bHasInterface = true;

 private:
  bool admits(WORD pid, BYTE tableId) const;

  mutable std::mutex m_Mutex;
  std::condition_variable m_Idle;
  SectionCallback m_pfnCallback = nullptr;
  uintptr_t m_Context = 0;
  int m_iRunning = 0;
  std::vector<Filter> m_Filters;
  std::vector<DWORD> m_PmtList;
  int m_iResets = 0;
  void (*m_pfnWaitingHook)() = nullptr;
};

// Records every table it is told of.
class RecordingClient : public CApplicationBase {
 public:
  struct Seen {
    BYTE m_cTableID;
    WORD m_wExtension;
    BYTE m_cVersion;
  };
  void onNewTable(BYTE tableId, WORD extension, BYTE version, CTableBase* table) override;
  int Count(BYTE tableId) const;
  std::vector<Seen> m_Seen;
};

// Puts the SI globals in their start state with instant filter pauses, and cleans up after.
class SiFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace si_test
