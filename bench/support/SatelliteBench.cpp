/*
 * Turns a demo multiplex's ini section into a tuning block, and wraps a benchmark body in the
 * set-up and teardown it needs. WithSatellite settles the environment first, then creates the
 * application, the receivers and the settings in that order, and destroys the settings after the
 * body returns.
 */
#include "bench/support/SatelliteBench.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "foundation/IniFile.h"
#include "platform/devices/Devices.h"
#include "platform/devices/VirtualReceivers.h"
#include "settings/BDASettings.h"
#include "settings/Lnb.h"

namespace bench_support {

std::string DemoIni() { return std::string(LUMIVOX_DEMO_DIR) + "/demo.ini"; }

DVBParam DemoBlockOf(const char* multiplex) {
  auto number = [&](const char* key) { return CIniFile::ReadInt(DemoIni(), multiplex, key, -1); };
  DVBParam b{};
  b.lFrequency = number("FrequencyKHz");
  b.lSpectralInversion = 1;
  b.lModulation =
      CIniFile::ReadString(DemoIni(), multiplex, "Modulation", "") == "8PSK" ? 23 : 20;
  b.lSymbolRate = number("SymbolRateKs");
  b.lPolarisation =
      CIniFile::ReadString(DemoIni(), multiplex, "Polarisation", "") == "V" ? 2 : 1;
  b.lOrbitalPos = number("OrbitalPosition");
  return b;
}

int WithSatellite(int argc, char** argv, const char* rootName, const std::function<int()>& body,
                  const std::function<void()>& configure) {
  // A root already set in the environment is kept, and no folder is made then.
  if (!std::getenv("LUMIVOX_ROOT")) {
    const std::filesystem::path root =
        std::filesystem::path(LUMIVOX_DEMO_DIR).parent_path() / rootName;
    std::filesystem::create_directories(root);
    setenv("LUMIVOX_ROOT", root.c_str(), 1);
  }
  // Must come before the QApplication, which picks its platform plugin while being constructed.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  (void)platform::WriteDefaultReceiversIni();
  platform::ReloadDevices();
  // On failure neither `configure` nor `body` is called.
  if (!CreateSettings()) return 1;
  auto lnb = std::make_unique<CLnb>();
  // In tenths of a degree: 192 is 19.2° east.
  lnb->OrbitalPos = 192;
  glbSettings->SetLnbAt("LNB0001", std::move(lnb));
  glbSettings->UseDynamicPIDs = 0;
  // Runs after the defaults above, so it can override them.
  if (configure) configure();
  const int result = body();
  DestroySettings();
  return result;
}

}  // namespace bench_support
