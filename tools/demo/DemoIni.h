// demo.ini: what every file of the demo set carries, so tests of other folders (and people) can
// check what they decode against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/MultiplexBuilder.h"

namespace demo {

// The text of demo.ini for the set; results holds one entry per multiplex, in set order.
std::string DemoIniText(int64_t utcStart, const std::vector<MultiplexResult>& results);

}  // namespace demo
