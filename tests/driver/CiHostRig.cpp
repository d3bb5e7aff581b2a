/*
 * Records the callbacks of a Common Interface host front as lines of text and lets tests wait for
 * them. The handlers from CiHostLog::Callbacks find their log through the context pointer, format
 * a line and pass it to Add, which stores it with its tick and wakes WaitFor. One mutex guards
 * lines and ticks, as callbacks may come from another thread than the test's. The log must outlive
 * any front holding its callbacks. MakeQuickFront builds a real CDVBComnIF with shortened sleeps
 * and publishes it in g_quickFront.
 */
#include "tests/driver/CiHostRig.h"

#include <chrono>
#include <cstdio>

#include <gtest/gtest.h>

#include "driver/DVBComnIF.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"

namespace {

CiHostLog* Log(void* ctx) { return static_cast<CiHostLog*>(ctx); }

// Joins the ids with commas: 0x0B00 and 0x0100 give "0B00,0100", and a count of 0 gives an empty
// string.
std::string Hex(const uint16_t* ids, uint16_t count) {
  std::string out;
  for (uint16_t i = 0; i < count; ++i) {
    char word[8];
    std::snprintf(word, sizeof word, "%s%04X", i ? "," : "", ids[i]);
    out += word;
  }
  return out;
}

}  // namespace

std::string CiHostLog::Texts(const uint8_t* data, int length) {
  if (!data || length <= 0) return "";
  size_t n = static_cast<size_t>(length);
  // Drops one closing zero, which would otherwise add an empty text: T 0 S 0 B 0 0 has 7 bytes, is
  // read as 6 and gives "T|S|B" rather than "T|S|B|". Empty texts in the middle are kept and show
  // as "||".
  if (data[n - 1] == 0) --n;
  std::string out;
  for (size_t pos = 0; pos < n;) {
    size_t end = pos;
    while (end < n && data[end]) ++end;
    if (pos) out += "|";
    out.append(reinterpret_cast<const char*>(data) + pos, end - pos);
    pos = end + 1;
  }
  return out;
}

CIHostCallbacks CiHostLog::Callbacks() {
  CIHostCallbacks cb{};
  cb.OnSlotStatus = [](void* ctx, int slot, int status, CI_SLOT_CA_INFO* info) {
    std::string line = "status " + std::to_string(slot) + " " + std::to_string(status);
    if (info) line += std::string(" ") + info->moduleName + " " + Hex(info->caSystemIds, info->count);
    Log(ctx)->Add(line);
  };
  cb.OnCAStatus = [](void* ctx, int slot, int code, int value) {
    Log(ctx)->Add("ca " + std::to_string(slot) + " " + std::to_string(code) + " " +
                  std::to_string(value));
  };
  cb.OnDisplayString = [](void* ctx, int slot, const char* text, int length) {
    Log(ctx)->Add("text " + std::to_string(slot) + " " +
                  (text && length > 0 ? std::string(text, length) : std::string("<none>")));
  };
  cb.OnDisplayMenu = [](void* ctx, int slot, uint16_t, const uint8_t* data, int length) {
    Log(ctx)->Add("menu " + std::to_string(slot) + " " + Texts(data, length));
  };
  cb.OnDisplayList = [](void* ctx, int slot, uint16_t, const uint8_t* data, int length) {
    Log(ctx)->Add("list " + std::to_string(slot) + " " + Texts(data, length));
  };
  cb.OnSwitchOsdOff = [](void* ctx, int slot) { Log(ctx)->Add("osd off " + std::to_string(slot)); };
  cb.OnInputRequest = [](void* ctx, int slot, int blind, int expected, uint32_t) {
    Log(ctx)->Add("input " + std::to_string(slot) + " " + std::to_string(blind) + " " +
                  std::to_string(expected));
  };
  cb.OnLscDescriptor = [](void* ctx, int slot, const CI_LSC_DESCRIPTOR* d) {
    Log(ctx)->Add("lsc descriptor " + std::to_string(slot) + " " + std::to_string(d->type) + " " +
                  std::to_string(d->bytes[0]) + " " + std::to_string(d->bytes[1]));
  };
  cb.OnLscConnect = [](void* ctx, int slot) { Log(ctx)->Add("lsc connect " + std::to_string(slot)); };
  cb.OnLscData = [](void* ctx, int slot, uint8_t number, const uint8_t*, int length) {
    Log(ctx)->Add("lsc data " + std::to_string(slot) + " " + std::to_string(number) + " " +
                  std::to_string(length));
  };
  // Every handler set above needs its context in this list. One left out would stay null from the
  // initialisation of cb, and its handler would call Add through a null pointer.
  void** contexts[] = {&cb.OnSlotStatusCtx,   &cb.OnCAStatusCtx,    &cb.OnDisplayStringCtx,
                       &cb.OnDisplayMenuCtx,  &cb.OnDisplayListCtx, &cb.OnSwitchOsdOffCtx,
                       &cb.OnInputRequestCtx, &cb.OnLscDescriptorCtx, &cb.OnLscConnectCtx,
                       &cb.OnLscDataCtx};
  for (void** ctx : contexts) *ctx = this;
  return cb;
}

// Lines and ticks grow together under the lock, so an index means the same entry in both; TickOf
// relies on that.
void CiHostLog::Add(std::string line) {
  const uint32_t tick = platform::TickCount();
  std::lock_guard<std::mutex> guard(m_lock);
  m_lines.push_back(std::move(line));
  m_ticks.push_back(tick);
  m_changed.notify_all();
}

// Counts matches from 1, so nth = 2 gives the tick of the second line with this prefix; with fewer
// matches the result is empty.
std::optional<uint32_t> CiHostLog::TickOf(const std::string& prefix, int nth) const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (size_t i = 0; i < m_lines.size(); ++i)
    if (m_lines[i].rfind(prefix, 0) == 0 && --nth == 0) return m_ticks[i];
  return std::nullopt;
}

std::vector<std::string> CiHostLog::Lines() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lines;
}

// Counts all matching lines since the last Clear, including those logged before the call. To wait
// for a repeat, pass a higher count or clear first. Returns false if the limit passes without
// enough matches.
bool CiHostLog::WaitFor(const std::string& prefix, int count, int limitMs) {
  std::unique_lock<std::mutex> guard(m_lock);
  return m_changed.wait_for(guard, std::chrono::milliseconds(limitMs), [&] {
    int n = 0;
    for (const auto& line : m_lines) n += line.rfind(prefix, 0) == 0;
    return n >= count;
  });
}

int CiHostLog::Count(const std::string& prefix) const {
  std::lock_guard<std::mutex> guard(m_lock);
  int n = 0;
  for (const auto& line : m_lines) n += line.rfind(prefix, 0) == 0;
  return n;
}

void CiHostLog::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_lines.clear();
  m_ticks.clear();
}

// Points to the front built last and does not own it. Nothing here resets it when the front is
// deleted, so the test has to.
std::atomic<CDVBComnIF*> g_quickFront{nullptr};
std::atomic<uint32_t> g_quickFrontPausedMs{0};

std::unique_ptr<ICIHostFront> MakeQuickFront(CIOCTLBase* device, const CIHostCallbacks& cb,
                                             BOOL usb) {
  CiEnvironment env;
  env.sleep = [](DWORD ms) {
    // Adds up the time asked for, while the real sleep is a twentieth of it: 500 ms sleeps 25 ms,
    // and less than 20 ms becomes 0 by integer division.
    g_quickFrontPausedMs += ms;
    platform::Sleep(ms / 20);
  };
  auto front = std::make_unique<CDVBComnIF>(device, cb, usb, env);
  g_quickFront = front.get();
  return front;
}

// Polls up to 2000 times with 10 ms between, about 20 seconds plus the time of the condition
// itself, then checks a last time after the final sleep.
bool WaitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    platform::Sleep(10);
  }
  return condition();
}

// A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE. The
// slot must already have a running module.
void WalkToThePinMenu(BDAAPI_HANDLE handle, CiHostLog& log) {
  ASSERT_EQ(bdaapiCIEnterModuleMenu(handle, 0), BDAAPI_OK);
  ASSERT_TRUE(log.WaitFor("menu 0 Lumivox CAM|Main menu|Select an item|Smart card|"
                          "Parental control|Language"))
      << ::testing::PrintToString(log.Lines());
  ASSERT_EQ(bdaapiCIMenuAnswer(handle, 0, 1), BDAAPI_OK);
  ASSERT_TRUE(log.WaitFor("list 0 Smart card|Entitlements|OK to go back|Package A until 2030|"
                          "Package B until 2031"));
  ASSERT_EQ(bdaapiCIMenuAnswer(handle, 0, 1), BDAAPI_OK);  // back to the main menu
  // The first menu is still in the log, so the return to it shows only as a second match.
  ASSERT_TRUE(log.WaitFor("menu 0 Lumivox CAM|Main menu", 2));
  ASSERT_EQ(bdaapiCIMenuAnswer(handle, 0, 2), BDAAPI_OK);
  // The enquiry is blind (1) and expects 4 characters, which the answer "1234" below supplies.
  ASSERT_TRUE(log.WaitFor("input 0 1 4")) << ::testing::PrintToString(log.Lines());
  EXPECT_EQ(log.Count("text 0 Enter PIN"), 1);
  ASSERT_EQ(bdaapiCIAnswer(handle, 0, "1234", 4), BDAAPI_OK);
  ASSERT_TRUE(log.WaitFor("menu 0 Parental control|PIN accepted||Maturity rating 16|Back"))
      << ::testing::PrintToString(log.Lines());
}
