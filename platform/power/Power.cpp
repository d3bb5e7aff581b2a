/*
 * Picks the backend for each request from the environment and passes power actions to it. It also
 * owns the process-wide recorder, which receives the dry run's lines under a lock. An unknown
 * backend name gives an object that fails with a message, so callers need no null check.
 */
#include "platform/power/Power.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/power/PowerBackend_p.h"

namespace platform {
namespace {

std::mutex g_recorderLock;
PowerRecorder g_recorder;

// Fails every request: the configuration names no backend we have.
class NoPower : public PowerBackend {
 public:
  explicit NoPower(std::string name) : m_name(std::move(name)) {}
  PowerResult Request(PowerAction action) override {
    return {false, std::string("no power backend \"") + m_name + "\" for " +
                       PowerActionName(action)};
  }
  // Leaves the descriptor untouched; callers read it only after a success.
  PowerResult Inhibit(InhibitWhat what, InhibitMode, const std::string&, int&) override {
    return {false, std::string("no power backend \"") + m_name + "\" for a " +
                       InhibitWhatName(what) + " inhibitor"};
  }
  PowerResult WatchSleep(SleepHandler) override {
    return {false, std::string("no power backend \"") + m_name + "\" for sleep notices"};
  }
  PowerResult InhibitScreenSaver(const std::string&, uint32_t&, std::string&) override {
    return {false, std::string("no power backend \"") + m_name + "\" for the screen saver"};
  }
  void UninhibitScreenSaver(uint32_t, const std::string&) override {}
  bool ScreenSaverActive() override { return false; }

 private:
  std::string m_name;
};

}  // namespace

std::unique_ptr<PowerBackend> ChosenBackend() {
  const char* value = std::getenv("LUMIVOX_POWER");
  // Set but empty counts as unset. The comparison is exact, so "Dry-Run" selects NoPower and fails
  // instead of reaching logind.
  std::string name = value && *value ? value : "logind";
  if (name == "logind") return MakeLogindPower();
  if (name == "dry-run") return MakeDryRunPower();
  return std::make_unique<NoPower>(name);
}

const char* PowerActionName(PowerAction action) {
  switch (action) {
    case PowerAction::Standby: return "standby";
    case PowerAction::Hibernate: return "hibernate";
    case PowerAction::PowerOff: return "power-off";
  }
  return "unknown";
}

// The temporary backend lives until Request has returned its result.
PowerResult RequestPowerAction(PowerAction action) { return ChosenBackend()->Request(action); }

void SetPowerRecorder(PowerRecorder recorder) {
  // Waits for a line being recorded, so the former recorder is no longer running once this
  // returns.
  std::lock_guard<std::mutex> guard(g_recorderLock);
  g_recorder = std::move(recorder);
}

void RecordPowerLine(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_recorderLock);
  if (g_recorder) {
    // Runs under the lock, so lines from several threads arrive one at a time. The recorder must
    // not call RecordPowerLine or SetPowerRecorder, as the mutex is not recursive.
    g_recorder(line);
    return;
  }
  // The newline is joined on first so that the line goes out in a single write.
  std::string text = line + "\n";
  ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

}  // namespace platform
