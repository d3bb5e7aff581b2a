// What the guide tests share: a main window and a channel tree that record what reaches them,
// a graph whose section source hands out streams the test fills, builders of events and event
// sections, and a fixture with the guide and HTML folders of a data folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "epg/EPG_Helper.h"
#include "platform/media/ISectionSource.h"
#include "graph/FilterGraph.h"
#include "seams/MainFrameApi.h"
#include "seams/NullSeams.h"
#include "seams/ProgramInfo.h"
#include "settings/TransTableApi.h"
#include "tests/common/RecordingFrame.h"

namespace epg_test {

constexpr UINT kMsgExecCmd = 0xC101;
constexpr UINT kMsgExecCmdEpg = 0xC102;

// The main window: keeps the posts and the info view's calls (any thread).
class RecordingFrame : public testing_support::PostRecordingFrame {
 public:
  void SetEpgInfoValid(BOOL valid) override;
  void SetInfoEpgEvents(const PROGRAM_INFO* events, int count, BOOL repaint) override;

  // How often the command was posted with the EXEC_CMD message.
  int CountCommand(uint64_t command) const;
  // The pairs reported with repaint set, in order.
  std::vector<std::pair<PROGRAM_INFO, PROGRAM_INFO>> RepaintedPairs() const;
  int ValidCalls() const;
  // Info view calls that came on another thread than the GUI thread.
  int OffThreadCalls() const;

 private:
  mutable std::mutex m_lock;
  std::vector<std::pair<PROGRAM_INFO, PROGRAM_INFO>> m_pairs;
  int m_valid = 0;
  int m_offThread = 0;
};

class FakeItem final : public CNullTreeItem {
 public:
  FakeItem(std::string name, std::string key, int favourite = 0, BOOL video = TRUE)
      : m_name(std::move(name)), m_key(std::move(key)), m_favourite(favourite), m_video(video) {}
  std::string GetName() const override { return m_name; }
  std::string GetKey() const override { return m_key; }
  int GetEPGFavorite() const override { return m_favourite; }
  void SetEPGFavorite(int flag) override { m_favourite = flag; }
  BOOL HasVideo() const override { return m_video; }

 private:
  std::string m_name, m_key;
  int m_favourite;
  BOOL m_video;
};

class FakeTree : public CNullTreeView {
 public:
  FakeItem& Add(const std::string& name, const std::string& key, int favourite = 0);
  ITreeItem* GetCurrSelTreeItem() override { return m_current; }
  ITreeItem* FindTreeItemByKey(int tree, const std::string& key) override;
  ITreeItem* m_current = nullptr;

 private:
  std::map<std::string, std::unique_ptr<FakeItem>> m_items;
};

// A section source whose streams the test fills.
class FakeSectionSource : public platform::media::ISectionSource {
 public:
  platform::media::Result SetSectionCallback(SectionCallback, uintptr_t) override;
  platform::media::Result SetPmtPidList(std::span<const uint32_t>) override;
  platform::media::Result AddFilter(uint32_t, uint8_t, uint8_t) override;
  platform::media::Result RemoveFilter(uint32_t) override;
  platform::media::Result ResetFilters() override;
  std::shared_ptr<platform::media::SectionStream> OpenSectionStream(uint32_t pid, uint8_t tableId,
                                                                    uint8_t mask) override;
  void CloseSectionStream(const std::shared_ptr<platform::media::SectionStream>& s) override;
  platform::media::SectionSourceStatistics GetStatistics() const override { return {}; }

  // Hands the section to every open stream that admits it.
  void Push(uint16_t pid, const std::vector<uint8_t>& section);
  // Open streams of the table id.
  int OpenStreams(uint8_t tableId) const;

 private:
  mutable std::mutex m_lock;
  std::vector<std::shared_ptr<platform::media::SectionStream>> m_streams;
};

class SectionGraph : public CFilterGraph {
 public:
  explicit SectionGraph(platform::media::ISectionSource* source) { m_pMpeg2Data = source; }
  int GetTypeGraph() override { return GRAPH_DIGITAL; }
  LONG ChangeParameters(LONG, const DVBParam*) override { return 0; }
  LONG ChangePIDs(LONG, LONG, LONG, LONG, LONG, LONG, LONG) override { return 0; }
  LONG SetTeletextPID(LONG) override { return 0; }
};

// One event of a hand-made section.
struct EventSpec {
  uint16_t eventId;
  int64_t start;          // UTC seconds
  int durationSeconds;
  std::vector<uint8_t> descriptors;
};
std::vector<uint8_t> ShortEvent(const std::string& name, const std::string& text);
std::vector<uint8_t> ExtendedEvent(const std::string& text, const std::string& items = "");
// An event information section (table 0x4E or 0x50) with its CRC.
std::vector<uint8_t> EitSection(uint8_t tableId, uint16_t serviceId, uint8_t sectionNumber,
                                const std::vector<EventSpec>& events, uint16_t tsid = 0x0401,
                                uint16_t onid = 0x0001);
// An event as the collector keeps it (date "%Y%m%d", time "%H:%M"), its sort key from both.
std::unique_ptr<DVB_EXTENDED_EVENT> MakeEvent(const std::string& date, const std::string& time,
                                              uint16_t id, const std::string& name,
                                              int dayOfWeek = 5,
                                              const std::string& duration = "01:30",
                                              const std::string& text = "",
                                              const std::string& extended = "");
// How often the part stands in the text (overlaps counted).
size_t CountOf(const std::string& text, const std::string& part);
// UTC seconds of a date and time.
int64_t Utc(int year, int month, int day, int hour, int minute);

// The remote-control table of the settings object: key layouts the test fills.
class KeyTable : public IRemoteTransTable {
 public:
  void CreateCommandLayouts(int) override {}
  BOOL Load(const std::string&) override { return FALSE; }
  void Save(const std::string&) override {}
  void ClearKeyLayouts() override { m_keys.clear(); }
  LayoutMap* GetKeyLayouts() override { return &m_keys; }
  void InitKeyMapRC(int) override {}
  void AddKey(int layout, DWORD key, WORD command, BOOL enabled);

 private:
  LayoutMap m_keys;
};
KeyTable& RemoteKeys();

// Waits (turning the Qt event loop) until the condition holds; false after 20 s.
bool WaitFor(const std::function<bool()>& condition);

// Guide and HTML folders of a fresh data folder, the installation's pages copied in, and the
// frame and tree set in the settings object.
class EpgFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string PageOf(const std::string& key) const { return m_epg + key + ".htm"; }
  static std::string ReadFile(const std::string& path);

  std::string m_data, m_epg, m_html;
  RecordingFrame m_frame;
  FakeTree m_tree;
};

}  // namespace epg_test
