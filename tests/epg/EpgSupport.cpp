/*
 * Stands in for the main window, channel tree, remote-control keys and broadcast input of the
 * guide tests, and builds the data they feed in. A test builds descriptors, wraps them in an event
 * section and pushes that into the section source, which passes it to the open streams that admit
 * it. Calls that reach the window are recorded under a lock, so a test can poll the results with
 * WaitFor while other threads work. The fixture puts its own window and tree into the process-wide
 * settings object, which must exist before SetUp runs.
 */
#include "tests/epg/EpgSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ts/Crc32.h"
#include "platform/media/SectionStream.h"
#include "settings/BDASettings.h"
#include "tests/platform/browser/BrowserTestSupport.h"

namespace fs = std::filesystem;

namespace epg_test {

void RecordingFrame::SetEpgInfoValid(BOOL valid) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Counted rather than asserted, so a call on the wrong thread is still recorded and the test can
  // check the number afterwards.
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++m_offThread;
  if (valid) ++m_valid;
}

void RecordingFrame::SetInfoEpgEvents(const PROGRAM_INFO* events, int count, BOOL repaint) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++m_offThread;
  // The count is checked first because events[1] is read; calls with another count or without
  // repaint leave no pair.
  if (repaint && count == 2) m_pairs.emplace_back(events[0], events[1]);
}

int RecordingFrame::CountCommand(uint64_t command) const {
  return CountPosts(kMsgExecCmd, command);
}

std::vector<std::pair<PROGRAM_INFO, PROGRAM_INFO>> RecordingFrame::RepaintedPairs() const {
  std::lock_guard<std::mutex> guard(m_lock);
  // The copy is made while the lock is held, so the caller can walk it while further pairs arrive.
  return m_pairs;
}

int RecordingFrame::OffThreadCalls() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_offThread;
}

int RecordingFrame::ValidCalls() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_valid;
}

FakeItem& FakeTree::Add(const std::string& name, const std::string& key, int favourite) {
  auto& item = m_items[key];
  // Adding a key again destroys the earlier item, so references to it and an m_current pointing at
  // it become invalid. Other items keep their addresses.
  item = std::make_unique<FakeItem>(name, key, favourite);
  return *item;
}

ITreeItem* FakeTree::FindTreeItemByKey(int, const std::string& key) {
  auto it = m_items.find(key);
  return it == m_items.end() ? nullptr : it->second.get();
}

using platform::media::Result;

// The callback is dropped and the filters are ignored; sections travel only through streams from
// OpenSectionStream.
Result FakeSectionSource::SetSectionCallback(SectionCallback, uintptr_t) { return Result::Ok; }
Result FakeSectionSource::SetPmtPidList(std::span<const uint32_t>) { return Result::Ok; }
Result FakeSectionSource::AddFilter(uint32_t, uint8_t, uint8_t) { return Result::Ok; }
Result FakeSectionSource::RemoveFilter(uint32_t) { return Result::Ok; }
Result FakeSectionSource::ResetFilters() { return Result::Ok; }

std::shared_ptr<platform::media::SectionStream> FakeSectionSource::OpenSectionStream(
    uint32_t pid, uint8_t tableId, uint8_t mask) {
  auto stream = std::make_shared<platform::media::SectionStream>(static_cast<uint16_t>(pid),
                                                                 tableId, mask, 4096);
  std::lock_guard<std::mutex> guard(m_lock);
  // The list shares ownership with the caller, so a stream keeps receiving sections until
  // CloseSectionStream removes it.
  m_streams.push_back(stream);
  return stream;
}

void FakeSectionSource::CloseSectionStream(
    const std::shared_ptr<platform::media::SectionStream>& s) {
  std::lock_guard<std::mutex> guard(m_lock);
  std::erase(m_streams, s);
}

void FakeSectionSource::Push(uint16_t pid, const std::vector<uint8_t>& section) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (auto& stream : m_streams) {
    // The first byte of a section is its table id, so the section must not be empty. The lock is
    // held throughout, so once CloseSectionStream returns, Push no longer touches that stream.
    if (stream->Admits(pid, section[0])) stream->Push(section.data(), section.size());
  }
}

int FakeSectionSource::OpenStreams(uint8_t tableId) const {
  std::lock_guard<std::mutex> guard(m_lock);
  int count = 0;
  // 0x12 is the PID that DVB assigns to event information; a stream counts if it would admit this
  // table id there.
  for (auto& stream : m_streams) count += stream->Admits(0x12, tableId);
  return count;
}

namespace {

// Packs two decimal digits into one byte, for values 0 to 99: 45 becomes 0x45.
uint8_t Bcd(int value) { return static_cast<uint8_t>((value / 10) << 4 | (value % 10)); }

}  // namespace

std::vector<uint8_t> ShortEvent(const std::string& name, const std::string& text) {
  std::vector<uint8_t> d = {0x4D, 0, 'e', 'n', 'g', static_cast<uint8_t>(name.size())};
  d.insert(d.end(), name.begin(), name.end());
  d.push_back(static_cast<uint8_t>(text.size()));
  d.insert(d.end(), text.begin(), text.end());
  // The length byte leaves out the tag and itself. "News" with "Hi" makes 13 bytes, so 11 is
  // stored; name and text together may take at most 250 bytes before it overflows.
  d[1] = static_cast<uint8_t>(d.size() - 2);
  return d;
}

std::vector<uint8_t> ExtendedEvent(const std::string& text, const std::string& items) {
  // The zero after the length is descriptor number 0 of last number 0, a text complete in one
  // descriptor. Items and text share at most 249 bytes.
  std::vector<uint8_t> d = {0x4E, 0, 0x00, 'e', 'n', 'g', static_cast<uint8_t>(items.size())};
  d.insert(d.end(), items.begin(), items.end());
  d.push_back(static_cast<uint8_t>(text.size()));
  d.insert(d.end(), text.begin(), text.end());
  d[1] = static_cast<uint8_t>(d.size() - 2);
  return d;
}

std::vector<uint8_t> EitSection(uint8_t tableId, uint16_t serviceId, uint8_t sectionNumber,
                                const std::vector<EventSpec>& events, uint16_t tsid,
                                uint16_t onid) {
  // The last section number is fixed at 1, so a full table consists of sections 0 and 1. Both
  // length bytes stay zero until the events are in.
  std::vector<uint8_t> s = {tableId, 0, 0, static_cast<uint8_t>(serviceId >> 8),
                            static_cast<uint8_t>(serviceId), 0xC1, sectionNumber, 1,
                            static_cast<uint8_t>(tsid >> 8), static_cast<uint8_t>(tsid),
                            static_cast<uint8_t>(onid >> 8), static_cast<uint8_t>(onid), 1,
                            tableId};
  for (const EventSpec& e : events) {
    const int64_t days = e.start / 86400;
    const int64_t seconds = e.start % 86400;
    // 40587 is the Modified Julian Date of 1 January 1970. A start of 90061 gives day 40588 and
    // the time 01:01:01.
    const uint16_t mjd = static_cast<uint16_t>(days + 40587);
    s.push_back(static_cast<uint8_t>(e.eventId >> 8));
    s.push_back(static_cast<uint8_t>(e.eventId));
    s.push_back(static_cast<uint8_t>(mjd >> 8));
    s.push_back(static_cast<uint8_t>(mjd));
    s.push_back(Bcd(static_cast<int>(seconds / 3600)));
    s.push_back(Bcd(static_cast<int>(seconds / 60 % 60)));
    s.push_back(Bcd(static_cast<int>(seconds % 60)));
    s.push_back(Bcd(e.durationSeconds / 3600));
    s.push_back(Bcd(e.durationSeconds / 60 % 60));
    s.push_back(Bcd(e.durationSeconds % 60));
    const size_t loop = e.descriptors.size();
    // The upper bits set running status 4 and leave the scrambling flag clear; the low four bits
    // begin the 12-bit descriptor length.
    s.push_back(static_cast<uint8_t>(0x80 | (loop >> 8)));
    s.push_back(static_cast<uint8_t>(loop));
    s.insert(s.end(), e.descriptors.begin(), e.descriptors.end());
  }
  // Counts what follows the three leading bytes, including the CRC still to be added. One event
  // without descriptors makes 26 bytes so far, hence 27.
  const size_t sectionLength = s.size() - 3 + 4;
  s[1] = static_cast<uint8_t>(0xF0 | (sectionLength >> 8));
  s[2] = static_cast<uint8_t>(sectionLength);
  // Has to come after the length is filled in, because the CRC covers those bytes too; it is
  // appended high byte first.
  const uint32_t crc = platform::ts::Crc32Mpeg(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
  return s;
}

std::unique_ptr<DVB_EXTENDED_EVENT> MakeEvent(const std::string& date, const std::string& time,
                                              uint16_t id, const std::string& name, int dayOfWeek,
                                              const std::string& duration, const std::string& text,
                                              const std::string& extended) {
  auto e = std::make_unique<DVB_EXTENDED_EVENT>();
  e->StartDate = date;
  e->StartTime = time;
  // Both parts have fixed width with the largest unit first, so comparing keys as text orders
  // events by time: "2024010520:15" comes before "2024010521:00".
  e->SortKey = date + time;
  e->EventId = id;
  e->Name = name;
  e->Text = text;
  e->ExtendedText = extended;
  e->DayOfWeek = dayOfWeek;
  e->Duration = duration;
  return e;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Moving on by one character counts overlaps: "aa" stands twice in "aaa". An empty part yields
  // the text length plus one.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

int64_t Utc(int year, int month, int day, int hour, int minute) {
  struct tm fields {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  // timegm reads the fields as UTC whatever the time zone: 2 January 1970, 01:00 gives 90000.
  return static_cast<int64_t>(timegm(&fields));
}

void KeyTable::AddKey(int layout, DWORD key, WORD command, BOOL enabled) {
  auto& keys = m_keys[layout];
  // The first key of a layout creates it; later keys join the same one.
  if (!keys) keys = std::make_unique<CCmdLayout>("", layout);
  auto entry = std::make_unique<CRCCommando>();
  entry->m_dwKeyCode = key;
  entry->m_wCommand = command;
  entry->m_bEnabled = enabled;
  keys->SetAt(std::move(entry));
}

KeyTable& RemoteKeys() {
  // Built on first use and shared by the whole process, so keys added in one test remain until
  // ClearKeyLayouts.
  static KeyTable table;
  return table;
}

bool WaitFor(const std::function<bool()>& condition) {
  return browser_test::ProcessUntil(condition, 20000);
}

void EpgFixture::SetUp() {
  const char* root = std::getenv("LUMIVOX_ROOT");
  ASSERT_NE(root, nullptr);
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    // Parameterised tests have a slash in their names, which would otherwise open a subfolder.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  m_data = std::string(root) + "/" + name + "/";
  m_epg = m_data + "EPG/";
  m_html = m_data + "HTML/";
  fs::create_directories(m_epg);
  fs::create_directories(m_html);
  for (const auto& entry : fs::directory_iterator(LUMIVOX_HTML_SOURCE)) {
    // Overwriting lets a repeated run reuse the folder. The source folder must hold plain files
    // only, as copy_file throws on a subfolder.
    fs::copy_file(entry.path(), m_html + entry.path().filename().string(),
                  fs::copy_options::overwrite_existing);
  }
  glbSettings->m_strEpgPath = m_epg;
  glbSettings->m_strHtmlPath = m_html;
  glbSettings->m_uMsgExecCmd = kMsgExecCmd;
  glbSettings->m_uMsgExecCmdEpg = kMsgExecCmdEpg;
  glbSettings->m_arrEpgFavorites.clear();
  // The settings object outlives the fixture and holds bare pointers to its members, so TearDown
  // must clear them before the fixture is destroyed.
  glbSettings->ProgramServices().m_pMainFrame = &m_frame;
  glbSettings->ProgramServices().m_pTreeView = &m_tree;
}

void EpgFixture::TearDown() {
  glbSettings->ProgramServices().m_pMainFrame = nullptr;
  glbSettings->ProgramServices().m_pTreeView = nullptr;
  glbSettings->m_arrEpgFavorites.clear();
}

std::string EpgFixture::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that can't be opened gives an empty string, the same as an empty file.
  text << in.rdbuf();
  return text.str();
}

}  // namespace epg_test
