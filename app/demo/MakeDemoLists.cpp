// Build step: the default channel lists of the demo receivers ("TreeList-s.BDA", "-c", "-t"),
// made from the demo set's description (demo.ini), so a first start on the virtual receivers
// finds their services as a scan would have stored them: merged by the scan's own merge, under
// their provider nodes with the scan's keys, so that a later scan replaces them and never adds
// them a second time.
//   telvana_demo_lists <demo.ini> <output folder>
#include <QGuiApplication>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "channels/ChannelScanTree.h"
#include "channels/ChannelTree.h"
#include "foundation/IniFile.h"
#include "foundation/LangMaster.h"
#include "platform/core/Path.h"
#include "platform/media/TuningSpace.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "si/BdaProgItem.h"
#include "si/TypeAudio.h"

namespace {

namespace media = platform::media;

// The second system may be null. The network type also selects the branch in TuningOf.
struct ListKind {
  const char* file;
  DWORD networkType;
  const char* systems[2];
};
// No system appears in two rows, so a multiplex lands in one list at most; DVB-S and DVB-S2 share
// the first.
constexpr ListKind kLists[] = {
    {"TreeList-s.BDA", 1, {"DVB-S", "DVB-S2"}},
    {"TreeList-c.BDA", 2, {"DVB-C", nullptr}},
    {"TreeList-t.BDA", 3, {"DVB-T", nullptr}},
};

// The leading "0" keeps std::stol from throwing on empty or non-numeric text, which yields 0. It
// does not switch to octal, as the base is 10: "12" is parsed as "012" and gives 12. Values are
// expected without a sign, because the parse would stop at it.
LONG Number(const CIniFile& ini, const std::string& section, const char* key) {
  return LONG(std::stol("0" + ini.GetString(section, key, "0")));
}

// The system is asked first, so a DVB-S2 multiplex gets its own constant whatever its modulation
// text says. A text outside the list, or none, gives kNotSet.
LONG Modulation(const std::string& text, const std::string& system) {
  if (system == "DVB-S2") return media::kModulationDvbS2;
  if (text == "QPSK") return media::kModulationQpsk;
  if (text == "QAM16") return media::kModulation16Qam;
  if (text == "QAM32") return media::kModulation32Qam;
  if (text == "QAM64") return media::kModulation64Qam;
  if (text == "QAM128") return media::kModulation128Qam;
  if (text == "QAM256") return media::kModulation256Qam;
  return media::kNotSet;
}

// The tuning block as the scan of the network type stores it.
DVBParam TuningOf(const CIniFile& ini, const std::string& mux, DWORD networkType) {
  const std::string system = ini.GetString(mux, "DeliverySystem");
  DVBParam block{};
  block.lONID = Number(ini, mux, "OriginalNetworkId");
  block.lTSID = Number(ini, mux, "TransportStreamId");
  block.lNetworkID = Number(ini, mux, "NetworkId");
  block.lFrequency = Number(ini, mux, "FrequencyKHz");
  block.lSpectralInversion = media::kNotSet;
  block.lModulation = Modulation(ini.GetString(mux, "Modulation"), system);
  // lSymbolRate has two meanings: for types 1 and 2 it holds the symbol rate, for terrestrial a
  // bandwidth index.
  switch (networkType) {
    case 1:
      block.lSymbolRate = Number(ini, mux, "SymbolRateKs");
      // Only an exact "V" selects vertical; a missing or different value means horizontal.
      block.lPolarisation = ini.GetString(mux, "Polarisation") == "V" ? media::kPolarisationV
                                                                      : media::kPolarisationH;
      block.lOrbitalPos = Number(ini, mux, "OrbitalPosition");
      break;
    case 2:
      block.lSymbolRate = Number(ini, mux, "SymbolRateKs");
      break;
    default: {
      const LONG mhz = Number(ini, mux, "BandwidthMHz");
      // 7 MHz gives 2 and 8 MHz gives 3. A missing bandwidth reads as 0, falls outside the range
      // and is taken as 8 MHz.
      block.lSymbolRate = mhz >= 6 && mhz <= 8 ? mhz - 5 : 3;  // index 1..3 = 6..8 MHz
      break;
    }
  }
  return block;
}

// The service's record as the scan's collector reads it from the tables.
std::unique_ptr<CBdaProgItem> ServiceRecord(const CIniFile& ini, const std::string& mux,
                                            const std::string& id, DWORD networkType) {
  // Service 101 of multiplex M1 is described in section "M1/101".
  const std::string section = mux + "/" + id;
  auto found = std::make_unique<CBdaProgItem>(CBdaProgItem::DEVICE_KIND_CARD, networkType);
  CBdaProgItem& record = *found;
  const LONG type = Number(ini, section, "ServiceType");
  // Type 2 is radio; every other type, a missing one included, is stored as television.
  const bool radio = type == 2;
  record.m_eServiceType = radio ? CBdaProgItem::SERVICE_RADIO : CBdaProgItem::SERVICE_TV;
  // Unlike Number, this has no guard: an id without a leading number makes std::stol throw.
  record.m_wServiceID = WORD(std::stol(id));
  record.m_wPMTPID = WORD(Number(ini, section, "PmtPid"));
  const WORD video = WORD(Number(ini, section, "VideoPid"));
  // Stream type 27 is H.264, whose PID has a field of its own. Just one of the two video fields is
  // set.
  if (Number(ini, section, "VideoType") == 27)
    record.m_wH264PID = video;
  else
    record.m_wVideoPID = video;
  record.m_wAudioPID = WORD(Number(ini, section, "AudioPid"));
  record.m_wAC3PID = WORD(Number(ini, section, "Ac3Pid"));
  record.m_wTeletextPID = WORD(Number(ini, section, "TeletextPid"));
  // A service without an audio PID gets no track, rather than one with PID 0.
  if (record.m_wAudioPID) {
    auto track = std::make_unique<CTypeAudio>();
    track->m_wPID = record.m_wAudioPID;
    record.m_pAudioTracks.push_back(std::move(track));
  }
  record.m_dwScrambled = DWORD(Number(ini, section, "Scrambled"));
  record.m_strServiceName = ini.GetString(section, "Name");
  record.m_strProviderName = ini.GetString(section, "Provider");
  record.m_DVBParam = TuningOf(ini, mux, networkType);
  return found;
}

// Each multiplex is merged by itself with its own tuning block, and the file is written once all
// have gone in. A list for which no multiplex matches is still saved.
bool MakeList(const CIniFile& ini, const ListKind& kind, const std::string& path) {
  CChannelTree tree(glbSettings->ProgramServices());
  (void)tree.InitTreeCtrl();
  std::stringstream muxes(ini.GetString("Set", "Multiplexes"));
  std::string mux;
  // The split is at commas alone, so a blank after one would become part of the section name.
  while (std::getline(muxes, mux, ',')) {
    const std::string system = ini.GetString(mux, "DeliverySystem");
    // The null test comes before the second comparison because a std::string must not be compared
    // with a null pointer.
    if (system != kind.systems[0] && (!kind.systems[1] || system != kind.systems[1])) continue;
    std::stringstream services(ini.GetString(mux, "Services"));
    std::string id;
    ScanRecords records;
    while (std::getline(services, id, ','))
      records.push_back(ServiceRecord(ini, mux, id, kind.networkType));
    // The merge has to report as many services as it was given; any other count gives up the list
    // before it is saved.
    if (AddScanResults(tree, records, TuningOf(ini, mux, kind.networkType), kind.networkType) !=
        int(records.size()))
      return false;
  }
  return tree.SaveListFile(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <demo.ini> <output folder>\n", argv[0]);
    return 2;
  }
  // Qt picks its platform plugin when the application object is made, so this must come before it;
  // the build step then needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  glbLangMaster.SetStringTable(TelvanaStringTable());
  if (!CreateSettings()) return 1;
  CIniFile ini;
  if (ini.Load(argv[1]) != CIniFile::LoadResult::Loaded) {
    std::fprintf(stderr, "%s cannot be read\n", argv[1]);
    return 1;
  }
  int failed = 0;
  // A failed list does not stop the others; it only turns the exit code into 1, while wrong usage
  // gives 2.
  for (const ListKind& kind : kLists) {
    if (!MakeList(ini, kind, platform::JoinPath(argv[2], kind.file))) {
      std::fprintf(stderr, "%s cannot be written\n", kind.file);
      ++failed;
    }
  }
  // The trees used the settings' services, but each was local to MakeList and is gone by now.
  DestroySettings();
  return failed ? 1 : 0;
}
