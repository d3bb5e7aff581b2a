// What the benchmarks on the virtual satellite receiver share: their start (a root of their own,
// the offscreen platform, the default receivers, the settings with an LNB at 19.2° east) and the
// demo multiplexes' facts.
#pragma once

#include <functional>
#include <string>

#include "si/DVBParam.h"

namespace bench_support {

// The demo streams' description, demo.ini.
std::string DemoIni();
// The tuning block of a demo multiplex (no network or stream ids).
DVBParam DemoBlockOf(const char* multiplex);
// Sets everything up, lets `configure` change the settings, runs `body` and tears down; returns
// the body's result. The root, unless LUMIVOX_ROOT names one, is the folder `rootName` in this
// build tree, since the receivers file written there names this build's demo streams.
int WithSatellite(int argc, char** argv, const char* rootName, const std::function<int()>& body,
                  const std::function<void()>& configure = {});

}  // namespace bench_support
