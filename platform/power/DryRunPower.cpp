/*
 * Stands in for the machine's power services: an action, a lock or a screen-saver inhibit becomes
 * one line through RecordPowerLine and is reported as done. The object holds no state, so nothing
 * has to outlive a request.
 */
#include "platform/power/PowerBackend_p.h"

namespace platform {
namespace {

class DryRunPower : public PowerBackend {
 public:
  PowerResult Request(PowerAction action) override {
    RecordPowerLine(std::string("power dry-run: ") + PowerActionName(action) +
                    " requested, nothing called");
    return {true, {}};
  }
  PowerResult Inhibit(InhibitWhat what, InhibitMode mode, const std::string& why,
                      int& fd) override {
    // PowerInhibitor::Release recognises a dry run by this negative descriptor and records the
    // release instead of closing anything.
    fd = -1;
    RecordPowerLine(std::string("power dry-run: ") + InhibitWhatName(what) + " " +
                    InhibitModeName(mode) + " inhibitor taken (" + why + ")");
    return {true, {}};
  }
  // The handler is kept by the facility; RaisePrepareForSleep delivers the notices.
  PowerResult WatchSleep(SleepHandler) override { return {true, {}}; }
  PowerResult InhibitScreenSaver(const std::string& why, uint32_t& cookie,
                                 std::string&) override {
    cookie = 0;
    RecordPowerLine("power dry-run: screen-saver inhibit taken (" + why + ")");
    return {true, {}};
  }
  // Nothing to undo here: ScreenSaverInhibitor::Release records a dry-run release itself and
  // returns before it reaches a backend.
  void UninhibitScreenSaver(uint32_t, const std::string&) override {}
  bool ScreenSaverActive() override { return false; }
  bool IsDryRun() const override { return true; }
};

}  // namespace

std::unique_ptr<PowerBackend> MakeDryRunPower() { return std::make_unique<DryRunPower>(); }

}  // namespace platform
