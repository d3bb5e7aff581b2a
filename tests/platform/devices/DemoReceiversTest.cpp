// The default virtual receivers carry the demo multiplexes made at build time: each tunes,
// locks and delivers the multiplex that demo.ini describes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/IniFile.h"
#include "platform/core/Path.h"
#include "platform/devices/Devices.h"
#include "platform/devices/VirtualReceivers.h"

namespace {

using namespace std::chrono_literals;

// Holds the transport stream id of the last PAT seen, -1 before the first. Feed writes it under
// the mutex and the test waits for it on the condition variable.
struct PatWatch {
  std::mutex m;
  std::condition_variable cv;
  int tsid = -1;

  void Feed(const uint8_t* packets, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = packets + 188 * i;
      int pid = ((p[1] & 0x1F) << 8) | p[2];
      if (pid != 0 || !(p[1] & 0x40)) continue;
      size_t at = 4;
      // An adaptation field moves the payload: with a length byte of 7 it starts at 4 + 1 + 7 =
      // 12. The lengths come from the stream, so the position is checked against 188 before each
      // further read.
      if (p[3] & 0x20) at += 1 + p[4];
      if (at >= 188) continue;
      at += 1 + p[at];  // pointer field
      if (at + 5 > 188 || p[at] != 0x00) continue;
      std::lock_guard<std::mutex> g(m);
      tsid = (p[at + 3] << 8) | p[at + 4];
      cv.notify_all();
    }
  }
};

TEST(DemoReceivers, EachDemoMultiplexTunesAndCarriesItsTransportStream) {
  const std::string ini = platform::JoinPath(LUMIVOX_DEMO_DIR, "demo.ini");
  ASSERT_TRUE(platform::IsFile(ini)) << ini;
  ASSERT_TRUE(platform::WriteDefaultReceiversIni());
  platform::ReloadDevices();

  std::vector<std::unique_ptr<platform::Device>> devices;
  // A receiver that does not open is passed over; the others stay open for all multiplexes.
  for (const auto& e : platform::EnumerateDevices(platform::DeviceCategory::ReceiverComponent))
    if (auto d = platform::OpenDevicePath(e.devicePath)) devices.push_back(std::move(d));
  ASSERT_FALSE(devices.empty());

  for (const char* mux : {"dvbs-11836h", "dvbs-12551v", "dvbc-346", "dvbt-506"}) {
    SCOPED_TRACE(mux);
    platform::TuneRequest tune;
    tune.frequencyKHz = CIniFile::ReadInt(ini, mux, "FrequencyKHz", 0);
    std::string pol = CIniFile::ReadString(ini, mux, "Polarisation", "");
    if (pol == "H") tune.polarisation = platform::Polarisation::Horizontal;
    if (pol == "V") tune.polarisation = platform::Polarisation::Vertical;
    // The fallback is -2, not the -1 of an empty PatWatch, and no id from a PAT is negative, so a
    // missing key fails the comparison.
    const int expectedTsid = CIniFile::ReadInt(ini, mux, "TransportStreamId", -2);

    bool found = false;
    for (auto& device : devices) {
      // The request goes to one receiver after another until one locks, since a multiplex suits
      // just some of them.
      if (!device->Tune(tune) || !device->GetSignal().locked) continue;
      PatWatch watch;
      uint64_t id = device->AddStreamListener(
          [&](const uint8_t* p, size_t n, bool) { watch.Feed(p, n); });
      ASSERT_NE(id, 0u);
      {
        // The scope releases the mutex before the listener is removed, so a Feed waiting for it
        // can finish. The listener refers to watch and must be gone before watch is.
        std::unique_lock<std::mutex> lock(watch.m);
        watch.cv.wait_for(lock, 10s, [&] { return watch.tsid >= 0; });
      }
      device->RemoveStreamListener(id);
      if (watch.tsid < 0) continue;  // tuned, but nothing there for this receiver
      EXPECT_EQ(watch.tsid, expectedTsid);
      found = true;
      break;
    }
    EXPECT_TRUE(found);
  }
}

}  // namespace
