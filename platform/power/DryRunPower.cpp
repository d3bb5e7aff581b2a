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
};

}  // namespace

std::unique_ptr<PowerBackend> MakeDryRunPower() { return std::make_unique<DryRunPower>(); }

}  // namespace platform
