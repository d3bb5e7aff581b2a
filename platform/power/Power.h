// Power actions of the machine: standby, hibernate and power-off.
//
// The backend is chosen explicitly by the environment variable LUMIVOX_POWER, read at each
// request:
//   "logind" (default): systemd-logind's Suspend, Hibernate and PowerOff over the system bus
//     (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket). Requests are not interactive (no
//     password prompt) and do not override inhibitors: when another program blocks sleep or
//     shutdown, or the user may not do it, the request fails.
//   "dry-run": nothing is called; each request is handed to the recorder and succeeds.
// Any other value selects no backend: every request fails. A failing logind call reports
// failure; it never falls back to the dry run.
//
// The keep-awake and sleep inhibitors, the sleep notices and the screen-saver inhibit below
// share the backend choice.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum class PowerAction { Standby, Hibernate, PowerOff };

// "standby", "hibernate", "power-off".
const char* PowerActionName(PowerAction action);

struct PowerResult {
  bool ok = false;
  std::string error;  // why the request failed, for the caller's trace; empty when ok
};

// Asks for the action and returns when the backend has answered; with logind the machine goes
// down after the answer. Any thread; the logind backend needs a Qt application object.
PowerResult RequestPowerAction(PowerAction action);

// Receives what the dry-run backend did instead of calling the system, one line per request,
// on the requesting thread. The program routes it into its trace; without a recorder the line
// goes to standard error. An empty function restores that.
using PowerRecorder = std::function<void(const std::string& line)>;
void SetPowerRecorder(PowerRecorder recorder);

// ---- Inhibitor locks -------------------------------------------------------------------------
// A logind inhibitor lock: while held, the system does not do `what` (block), or waits for us
// briefly before it does it (delay). Held by an open file descriptor, so it also ends with the
// process. The dry-run backend records each take and release instead.

enum class InhibitWhat { Sleep, Idle, Shutdown };
enum class InhibitMode { Block, Delay };

// "sleep", "idle", "shutdown"; "block", "delay".
const char* InhibitWhatName(InhibitWhat what);
const char* InhibitModeName(InhibitMode mode);

class PowerInhibitor {
 public:
  PowerInhibitor() = default;
  ~PowerInhibitor() { Release(); }
  PowerInhibitor(PowerInhibitor&& other) noexcept;
  PowerInhibitor& operator=(PowerInhibitor&& other) noexcept;
  PowerInhibitor(const PowerInhibitor&) = delete;
  PowerInhibitor& operator=(const PowerInhibitor&) = delete;

  bool Held() const { return m_held; }
  // Gives the lock back; nothing when none is held.
  void Release();

 private:
  friend PowerResult TakeInhibitor(InhibitWhat, InhibitMode, const std::string&, PowerInhibitor&);
  bool m_held = false;
  int m_fd = -1;          // logind's lock; -1 in a dry run
  std::string m_label;    // "sleep block", for the dry run's record of the release
};

// Takes a lock for the program ("Telvana" as who, `why` as the reason) into `lock`, releasing
// what `lock` held before. Any thread; the logind backend needs a Qt application object.
PowerResult TakeInhibitor(InhibitWhat what, InhibitMode mode, const std::string& why,
                          PowerInhibitor& lock);

// ---- Sleep notices ---------------------------------------------------------------------------
// logind's PrepareForSleep: true just before the machine sleeps (a delay lock gives us the time
// to prepare), false after it woke up. The handler runs on the GUI thread. One watcher per
// process; WatchSleep replaces the handler, an empty handler stops watching.
using SleepHandler = std::function<void(bool beforeSleep)>;
PowerResult WatchSleep(SleepHandler handler);
// Dry-run backend only: delivers the notice to the handler at once, as logind would. FALSE when
// the backend is not the dry run or nothing watches.
bool RaisePrepareForSleep(bool beforeSleep);

// ---- Screen saver ----------------------------------------------------------------------------
// The session's screen-saver inhibit (org.freedesktop.ScreenSaver on the session bus): while
// held, neither the screen saver nor display power saving starts by itself. Ends with the
// process at the latest (the service drops the inhibits of a client that leaves the bus).
class ScreenSaverInhibitor {
 public:
  ScreenSaverInhibitor() = default;
  ~ScreenSaverInhibitor() { Release(); }
  ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
  ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

  // Takes the inhibit; nothing more when held already. GUI thread.
  PowerResult Take(const std::string& why);
  bool Held() const { return m_held; }
  void Release();
  // Whether the session's screen saver is running now; false when that cannot be asked.
  static bool SessionSaverActive();

 private:
  bool m_held = false;
  bool m_dryRun = false;
  uint32_t m_cookie = 0;
  std::string m_connection;
};

}  // namespace platform
