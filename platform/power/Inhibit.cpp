/*
 * Holds what must outlive a single backend call: a lock's descriptor, the backend that watches for
 * sleep, and the cookie and connection of a screen-saver inhibit. Each take asks ChosenBackend and
 * stores the result only on success, so a failed take leaves its holder empty. Releases work from
 * the stored values, not from the backend configured by then.
 */
#include <unistd.h>

#include <mutex>
#include <utility>

#include "platform/power/Power.h"
#include "platform/power/PowerBackend_p.h"

namespace platform {

const char* InhibitWhatName(InhibitWhat what) {
  switch (what) {
    case InhibitWhat::Sleep: return "sleep";
    case InhibitWhat::Idle: return "idle";
    case InhibitWhat::Shutdown: return "shutdown";
  }
  return "unknown";
}

const char* InhibitModeName(InhibitMode mode) {
  return mode == InhibitMode::Delay ? "delay" : "block";
}

// The source is left with no lock and descriptor -1, so its destructor does nothing and the
// descriptor is closed once, by the new owner.
PowerInhibitor::PowerInhibitor(PowerInhibitor&& other) noexcept
    : m_held(std::exchange(other.m_held, false)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_label(std::move(other.m_label)) {}

PowerInhibitor& PowerInhibitor::operator=(PowerInhibitor&& other) noexcept {
  if (this != &other) {
    // Overwriting m_fd without this would leak the old descriptor and keep its lock in force.
    Release();
    m_held = std::exchange(other.m_held, false);
    m_fd = std::exchange(other.m_fd, -1);
    m_label = std::move(other.m_label);
  }
  return *this;
}

void PowerInhibitor::Release() {
  if (!m_held) return;
  m_held = false;
  if (m_fd >= 0) {
    close(m_fd);  // logind ends the lock when its last descriptor closes
    m_fd = -1;
  } else {
    RecordPowerLine("power dry-run: " + m_label + " inhibitor released");
  }
}

PowerResult TakeInhibitor(InhibitWhat what, InhibitMode mode, const std::string& why,
                          PowerInhibitor& lock) {
  // The old lock goes first, so when the new request fails the caller holds none at all.
  lock.Release();
  int fd = -1;
  PowerResult r = ChosenBackend()->Inhibit(what, mode, why, fd);
  if (!r.ok) return r;
  lock.m_held = true;
  lock.m_fd = fd;
  lock.m_label = std::string(InhibitWhatName(what)) + " " + InhibitModeName(mode);
  return r;
}

// ---- Sleep notices ---------------------------------------------------------------------------

namespace {

std::mutex g_sleepLock;
std::unique_ptr<PowerBackend> g_sleepBackend;  // the backend that watches now
SleepHandler g_dryRunSleepHandler;

}  // namespace

PowerResult WatchSleep(SleepHandler handler) {
  std::lock_guard<std::mutex> guard(g_sleepLock);
  if (g_sleepBackend) {
    // The old watch ends before the new one is tried; if the new one fails, nothing is watched.
    g_sleepBackend->WatchSleep({});
    g_sleepBackend.reset();
  }
  g_dryRunSleepHandler = {};
  if (!handler) return {true, {}};
  std::unique_ptr<PowerBackend> backend = ChosenBackend();
  if (backend->IsDryRun()) {
    // Copied before the move below, because RaisePrepareForSleep calls this copy; the dry-run
    // backend drops the one it gets.
    g_dryRunSleepHandler = handler;
    RecordPowerLine("power dry-run: watching sleep notices");
  }
  PowerResult r = backend->WatchSleep(std::move(handler));
  // The backend must stay alive while watching, since destroying a logind backend stops its
  // notices.
  if (r.ok) g_sleepBackend = std::move(backend);
  else g_dryRunSleepHandler = {};
  return r;
}

bool RaisePrepareForSleep(bool beforeSleep) {
  SleepHandler handler;
  {
    std::lock_guard<std::mutex> guard(g_sleepLock);
    // Copied so that the handler runs without g_sleepLock and may itself call WatchSleep, which
    // takes that lock.
    handler = g_dryRunSleepHandler;
  }
  if (!handler) return false;
  RecordPowerLine(std::string("power dry-run: prepare for sleep ") +
                  (beforeSleep ? "(going down)" : "(woke up)"));
  handler(beforeSleep);
  return true;
}

// ---- Screen saver ----------------------------------------------------------------------------

PowerResult ScreenSaverInhibitor::Take(const std::string& why) {
  if (m_held) return {true, {}};
  std::unique_ptr<PowerBackend> backend = ChosenBackend();
  uint32_t cookie = 0;
  std::string connection;
  PowerResult r = backend->InhibitScreenSaver(why, cookie, connection);
  if (!r.ok) return r;
  m_held = true;
  // Remembered because LUMIVOX_POWER may name another backend by the time of the release.
  m_dryRun = backend->IsDryRun();
  m_cookie = cookie;
  m_connection = connection;
  return r;
}

void ScreenSaverInhibitor::Release() {
  if (!m_held) return;
  m_held = false;
  if (m_dryRun) {
    RecordPowerLine("power dry-run: screen-saver inhibit released");
    return;
  }
  // A new object will do: the inhibit is found by its connection name, not through the backend
  // that took it.
  MakeLogindPower()->UninhibitScreenSaver(m_cookie, m_connection);
}

bool ScreenSaverInhibitor::SessionSaverActive() { return ChosenBackend()->ScreenSaverActive(); }

}  // namespace platform
