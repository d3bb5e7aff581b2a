// The zap as the viewer waits for it: from the channel key of the remote to the new service's
// first picture on the display, in the whole program on the virtual terrestrial and satellite
// receivers (Xvfb with its window manager, the default window sinks), SD and H.264 HD, within a
// multiplex and across (satellite: two transponders; the bench sets up their LNB).
//
// The end is the sink's own log of the picture it renders (GStreamer's base sink at debug level
// 5: "got times start: T" and then "rendering object" for the buffer of running time T), for
// the first buffer at or after the running time of the new service's first key picture, which
// the decoders trace at trace level 5. The output is read every 2 ms; the start is the moment
// before the key is sent.
//
// The anchor, what the stream allows: a tune starts the multiplex's broadcast over at its first
// packet, paced by its program clock, so the first picture can come no earlier than the first
// key picture's presentation time less the broadcast's first program clock (the wait for the
// key picture plus its PCR -> PTS delay). It is read from the demo stream itself. The virtual
// receiver models no lock time (its replay starts as the tune returns), so the anchor holds
// none: whatever the tune takes on the way is the program's own.
//
// Four arms, each run a process of its own, alternating: both receivers, channel up and channel
// down (on the terrestrial list, up reaches SD from the radio service and HD from SD, down SD from
// HD and HD from the radio service). Each run zaps until it has pictures enough or has pressed
// the key often enough (keys that tune nothing, or a service without picture, count nothing).
// Run: build/default/bench/app/zap_key_bench [--rounds=N] (2 by default).
#include <sys/wait.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/InTurn.h"
#include "foundation/system/Registry.h"
#include "platform/registry/Registry.h"
#include "platform/ts/Packet.h"
#include "platform/ts/Pes.h"
#include "tests/common/DecoderTrace.h"
#include "tests/whole/ProgramRig.h"
#include "tests/whole/RemoteKeys.h"
#include "tests/whole/ScenarioSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWanted = 3;           // pictures of each kind per run
constexpr int kMaxPresses = 15;      // the list holds more than the services

// The demo multiplexes as a tuning names them ("tuned to N kHz", the transponder's frequency or,
// behind the LNB, its intermediate one), with their video PIDs.
struct Multiplex {
  const char* name;
  std::vector<std::string> frequencies;
  uint16_t sdVideo, hdVideo;
};
const std::vector<Multiplex>& Multiplexes() {
  static const std::vector<Multiplex> all = {
      {"dvbt-506", {"506000"}, 0x401, 0x421},
      {"dvbs-11836h", {"11836000", "11835000", "1236000"}, 0x101, 0x121},
      {"dvbs-12551v", {"12551500", "1951500"}, 0x201, 0x221}};
  return all;
}
constexpr int kPictureSeconds = 4;   // a service without picture (radio) shows none by then
constexpr int kSettleMs = 1500;      // between the picture and the next key

// Milliseconds from the broadcast's first program clock to the presentation time of the first
// key picture on the PID; -1 when the stream has none.
double StreamAllowanceMs(const std::string& file, uint16_t pid, bool h264) {
  namespace ts = platform::ts;
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  int64_t firstPcr = -1;
  std::vector<uint8_t> pes;  // the start of the PES packet being gathered
  int64_t pts = -1;
  for (size_t at = ts::FindSync(bytes.data(), bytes.size()); at + ts::kPacketSize <= bytes.size();
       at += ts::kPacketSize) {
    ts::PacketInfo info;
    if (ts::ParsePacket(&bytes[at], &info) != ts::PacketParse::Ok) continue;
    if (firstPcr < 0 && info.pcr >= 0) firstPcr = info.pcr;
    if (info.pid != pid || !info.hasPayload) continue;
    const uint8_t* payload = &bytes[at + info.payloadOffset];
    const size_t size = ts::kPacketSize - info.payloadOffset;
    if (info.unitStart) {
      if (pts >= 0 && ts::HoldsKeyPicture(h264, pes.data(), pes.size())) break;
      pes.assign(payload, payload + size);
      ts::PesHeader header;
      pts = ts::ParsePesHeader(payload, size, &header) ? header.pts : -1;
    } else if (pes.size() < 4096) {
      pes.insert(pes.end(), payload, payload + size);
    }
  }
  if (firstPcr < 0 || pts < 0 || !ts::HoldsKeyPicture(h264, pes.data(), pes.size())) return -1;
  return double(pts * 300 - firstPcr) / 27'000.0;
}

// Follows the program's output line by line from the key on and says when the new service's
// first picture is rendered.
class PictureWatch {
 public:
  enum class Kind { None, Sd, Hd };

  // True once the picture came; `kind` says of which service, `tuned` the frequency traced.
  bool Feed(const std::string& line) {
    if (!m_tuning) {
      if (const size_t at = line.find(": tuned to "); at != std::string::npos && tuned.empty())
        tuned = line.substr(at + 11, line.find(' ', at + 11) - at - 11);
      // Until the tuning's end the old service's pictures may still come.
      m_tuning = line.find("ChangeParameters: End") != std::string::npos;
      return false;
    }
    if (m_keyNs < 0) {
      const int64_t sdKey = testing_support::KeyPictureRunningNs(line, "Video Decoder");
      const int64_t hdKey = testing_support::KeyPictureRunningNs(line, "H.264 Decoder");
      if (sdKey < 0 && hdKey < 0) return false;
      kind = sdKey >= 0 ? Kind::Sd : Kind::Hd;
      m_keyNs = sdKey >= 0 ? sdKey : hdKey;
      return false;
    }
    if (line.find("imagesink") == std::string::npos) return false;
    const size_t times = line.find("got times start: ");
    if (times != std::string::npos) {
      if (testing_support::ParseGstTime(line.c_str() + times + 17) >= m_keyNs) m_due = true;
      return false;
    }
    return m_due && line.find("rendering object") != std::string::npos;
  }

  Kind kind = Kind::None;
  std::string tuned;

 private:
  bool m_tuning = false;
  int64_t m_keyNs = -1;
  bool m_due = false;
};

// Reads what the output gains, every 2 ms, until the watch sees the picture; the time it came,
// or nothing at the deadline.
bool WaitForNewPicture(const whole::ProgramRig& rig, size_t from, PictureWatch& watch,
                       Clock::time_point pressed, Clock::time_point& shown,
                       std::ofstream* timeline) {
  const std::string path = rig.Root() + "/../output.txt";
  std::ifstream in(path, std::ios::binary);
  std::string pending;
  size_t position = from;
  const auto deadline = Clock::now() + std::chrono::seconds(kPictureSeconds);
  while (Clock::now() < deadline) {
    in.clear();
    in.seekg(std::streamoff(position));
    std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto now = Clock::now();
    position += fresh.size();
    pending += fresh;
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = pending.substr(start, end - start);
      if (timeline && line.rfind("<TELVANA>", 0) == 0)
        *timeline << std::chrono::duration<double, std::milli>(now - pressed).count() << ' '
                  << line << '\n';
      if (watch.Feed(line)) {
        shown = now;
        return true;
      }
    }
    pending.erase(0, start);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The LNB of the demo satellite (19.2 degrees east, the universal oscillators) in every receiver
// the user's settings hold.
bool SetUpLnb(whole::ProgramRig& rig) {
  return rig.InRoot(
      [](std::string&) {
        platform::RegKey product;
        if (platform::RegKey::Open(platform::RegRoot::CurrentUser, whole::kProductKey, product) !=
            platform::REG_OK)
          return false;
        std::vector<std::string> receivers;
        std::string child;
        for (DWORD i = 0; product.EnumKey(i, child) == platform::REG_OK; ++i)
          if (child != "Settings" && child != "CmdLine") receivers.push_back(child);
        CRegistry registry;
        for (const std::string& receiver : receivers) {
          const std::string lnbs = std::string(whole::kProductKey) + "\\" + receiver +
                                   "\\Settings\\Lnb";
          const std::string lnb = lnbs + "\\LNB0001";
          if (!registry.WriteString(lnbs, "LNB0001", "LNB0001") ||
              !registry.WriteDWORD(lnb, "OrbitalPos", 192) ||
              !registry.WriteDWORD(lnb, "PositionOption", 0) ||
              !registry.WriteString(lnb, "LnbName", "Orbis 19.2E"))
            return false;
        }
        return !receivers.empty();
      },
      nullptr);
}

const Multiplex* MultiplexTunedTo(const std::string& frequency) {
  for (const Multiplex& m : Multiplexes())
    for (const std::string& f : m.frequencies)
      if (f == frequency) return &m;
  return nullptr;
}

int RunArm(const std::string& arm) {
  const bool satellite = arm.rfind("sat", 0) == 0;
  const char* receiver = satellite ? whole::kSatellite : whole::kTerrestrial;
  const char* remote = satellite ? "sat" : "terrestrial";
  whole::ProgramRig rig;
  if (!whole::PrepareUser(rig, false) || !rig.SetTraceLevel(5) || !rig.UseDisplay(1280, 800)) {
    std::fprintf(stderr, "no display or settings\n");
    return 1;
  }
  if (satellite) {
    // A first start makes the receiver's settings, where its LNB then goes.
    if (!rig.StartTelvana({receiver}) || !rig.WaitForTrace("CMainFrame::CmdSetCurrItem: [") ||
        !rig.RequestClose() || !rig.WaitForExit(60).ended || !SetUpLnb(rig)) {
      std::fprintf(stderr, "no LNB set up\n");
      return 1;
    }
  }
  rig.WatchSinks();
  if (!rig.StartTelvana({receiver}) || !rig.WaitForLine({"imagesink", "> rendering object"})) {
    std::fprintf(stderr, "no first picture\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
  const char* key = arm.find("up") != std::string::npos ? whole::kChannelUp : whole::kChannelDown;
  const std::string network = satellite ? "satellite" : "terrestrial";
  // The multiplex the start tuned.
  std::string lastTuned;
  {
    const std::string output = rig.Output();
    const size_t at = output.rfind(": tuned to ");
    if (at != std::string::npos)
      lastTuned = output.substr(at + 11, output.find(' ', at + 11) - at - 11);
  }
  // With ZAP_BENCH_TIMELINE set, the program's own lines of each zap go there with the
  // milliseconds since the key at which they were read (every 2 ms; what the program wrote
  // while the key was being sent is read once the sending has returned).
  std::unique_ptr<std::ofstream> timeline;
  if (const char* path = std::getenv("ZAP_BENCH_TIMELINE"))
    timeline = std::make_unique<std::ofstream>(path);
  std::map<std::string, int> pictures;
  auto enough = [&] {
    for (const char* kind : {"_sd_in", "_hd_in", "_sd_across", "_hd_across"}) {
      if (!satellite && std::string(kind).find("across") != std::string::npos) continue;
      if (pictures[network + kind] < kWanted) return false;
    }
    return true;
  };
  for (int n = 0; n < kMaxPresses * (satellite ? 2 : 1) && !enough(); ++n) {
    const size_t mark = rig.Mark();
    const auto pressed = Clock::now();
    if (!rig.PressKeys(remote, {key})) {
      std::fprintf(stderr, "the key was not sent\n");
      return 1;
    }
    PictureWatch watch;
    Clock::time_point shown;
    if (timeline) *timeline << "=== press " << n << '\n';
    const bool seen = WaitForNewPicture(rig, mark, watch, pressed, shown, timeline.get());
    const std::string previous = std::exchange(lastTuned, watch.tuned.empty() ? lastTuned
                                                                              : watch.tuned);
    const Multiplex* multiplex = MultiplexTunedTo(watch.tuned);
    if (seen && multiplex) {
      const bool sd = watch.kind == PictureWatch::Kind::Sd;
      const double ms = std::chrono::duration<double, std::milli>(shown - pressed).count();
      const double allowed =
          StreamAllowanceMs(std::string(LUMIVOX_DEMO_DIR) + "/" + multiplex->name + ".ts",
                            sd ? multiplex->sdVideo : multiplex->hdVideo, !sd);
      const std::string name =
          network + (sd ? "_sd" : "_hd") + (previous == watch.tuned ? "_in" : "_across");
      ++pictures[name];
      bench_support::Report(name + "_ms", ms);
      if (allowed > 0) bench_support::Report(name + "_ratio", ms / allowed);
      bench_support::Report(name + "_allowed_ms", allowed);
    } else if (watch.kind != PictureWatch::Kind::None) {
      std::fprintf(stderr, "zap %d: a key picture but no picture shown\n", n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
  }
  if (const char* keep = std::getenv("ZAP_BENCH_OUTPUT")) std::ofstream(keep) << rig.Output();
  (void)rig.RequestClose();
  (void)rig.WaitForExit(30);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string arm = bench_support::ArmOf(argc, argv);
  if (!arm.empty()) return RunArm(arm);
  const std::string loadBefore = bench_support::MachineLoad();
  const int rounds = bench_support::RoundsOf(argc, argv, 2);
  bench_support::Figures figures = bench_support::RunInTurn(
      argv[0], {"ter-up", "sat-up", "ter-down", "sat-down"}, rounds);
  std::printf("Channel key to the first picture on the display, %d rounds of four arms, load "
              "before %s, after %s\n",
              rounds, loadBefore.c_str(), bench_support::MachineLoad().c_str());
  std::printf("Allowed: what the stream allows after the tune, the first key picture's PTS less "
              "the multiplex's first PCR, read from the demo stream\n");
  for (const char* name : {"terrestrial_sd_in", "terrestrial_hd_in", "satellite_sd_in",
                           "satellite_hd_in", "satellite_sd_across", "satellite_hd_across"}) {
    const std::string key = name;
    const std::vector<double>& ms = figures[key + "_ms"];
    const std::vector<double>& ratio = figures[key + "_ratio"];
    std::printf("%-20s median %5.0f ms (%.2fx), 90th percentile %5.0f ms (%.2fx), allowed %.0f "
                "ms, %zu zaps\n",
                name, bench_support::Median(ms), bench_support::Median(ratio),
                bench_support::Percentile(ms, 0.9), bench_support::Percentile(ratio, 0.9),
                bench_support::Median(figures[key + "_allowed_ms"]), ms.size());
  }
  return 0;
}
