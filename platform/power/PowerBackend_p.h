// The backends behind Power.h. Each request makes its own backend object, so a change of
// LUMIVOX_POWER takes effect at the next request.
#pragma once

#include <memory>
#include <string>

#include "platform/power/Power.h"

namespace platform {

class PowerBackend {
 public:
  virtual ~PowerBackend() = default;
  virtual PowerResult Request(PowerAction action) = 0;
  // An inhibitor lock; on success `fd` holds logind's lock, or -1 when there is nothing to hold.
  virtual PowerResult Inhibit(InhibitWhat what, InhibitMode mode, const std::string& why,
                              int& fd) = 0;
  // Starts (a handler) or stops (none) the sleep notices.
  virtual PowerResult WatchSleep(SleepHandler handler) = 0;
  // The session's screen-saver inhibit and its release; `cookie` is the service's handle and
  // `connection` names the bus connection the inhibit lives on (the service drops it with the
  // connection).
  virtual PowerResult InhibitScreenSaver(const std::string& why, uint32_t& cookie,
                                         std::string& connection) = 0;
  virtual void UninhibitScreenSaver(uint32_t cookie, const std::string& connection) = 0;
  virtual bool ScreenSaverActive() = 0;
  virtual bool IsDryRun() const { return false; }
};

// The backend LUMIVOX_POWER names now.
std::unique_ptr<PowerBackend> ChosenBackend();

// The program's name given to logind and the screen-saver service.
constexpr const char* kPowerClientName = "Telvana";

std::unique_ptr<PowerBackend> MakeLogindPower();
std::unique_ptr<PowerBackend> MakeDryRunPower();

// Hands a line to the recorder set with SetPowerRecorder.
void RecordPowerLine(const std::string& line);

}  // namespace platform
