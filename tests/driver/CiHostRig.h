// Host callbacks that log what the CI host front reports, one line per call, for the host
// front's tests: "status SLOT STATUS NAME IDS", "menu SLOT TEXT|TEXT|...", "list ...",
// "text SLOT TEXT", "input SLOT BLIND LENGTH", "osd off SLOT", "ca SLOT CODE VALUE",
// "lsc ...". The callbacks run on the CI worker; waits end on the event, or at a limit.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "driver/BdaApi.h"
#include "driver/CIHostCallbacks.h"
#include "driver/CardServices.h"

class CDVBComnIF;

class CiHostLog {
 public:
  CIHostCallbacks Callbacks();

  void Add(std::string line);
  std::vector<std::string> Lines() const;
  // True once `count` lines starting with the prefix have come (also before the call).
  bool WaitFor(const std::string& prefix, int count = 1, int limitMs = 60000);
  int Count(const std::string& prefix) const;
  // The tick count when the nth line (from 1) with the prefix came.
  std::optional<uint32_t> TickOf(const std::string& prefix, int nth = 1) const;
  void Clear();

  // The texts of a menu or list payload: NUL-terminated texts, the last NUL ends the list.
  static std::string Texts(const uint8_t* data, int length);

 private:
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_lines;
  std::vector<uint32_t> m_ticks;
};

// The host front as bdaapiOpenCI makes it, with its pauses shortened (a factory for
// SetCIHostFrontFactory); g_quickFront is the latest one made, g_quickFrontPausedMs adds up the
// pauses the host fronts asked for (before shortening).
std::unique_ptr<ICIHostFront> MakeQuickFront(CIOCTLBase* device, const CIHostCallbacks& cb,
                                             BOOL usb);
extern std::atomic<CDVBComnIF*> g_quickFront;
extern std::atomic<uint32_t> g_quickFrontPausedMs;

// Walks the virtual CAM's default menus through the driver API: main menu, the list and back,
// the blind PIN enquiry answered "1234", up to the menu behind it. (With ASSERT_NO_FATAL_FAILURE.)
void WalkToThePinMenu(BDAAPI_HANDLE handle, CiHostLog& log);

// Polls what a worker changes; bounded, ends as soon as the condition holds.
bool WaitUntil(const std::function<bool()>& condition);
