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
// The facility will also carry keep-awake inhibitors and the sleep notices; they share the
// backend choice.
#pragma once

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

}  // namespace platform
