/*
 * Turns the name of a demo multiplex into a connected and tuned chain of network provider, tuner
 * and capture. BuildAndTune reads the tune request from the ini section of that name, chooses the
 * receiver by the name's prefix, lets Build set up the chain and then submits the request. Build
 * finds the device components by enumeration, so the receivers must be known before;
 * UseDemoReceivers writes their ini and reloads the devices for that.
 */
#include "tests/platform/media/support/ReceiverGraph.h"

#include "foundation/IniFile.h"
#include "platform/core/Path.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/media/ClassIds.h"
#include "platform/media/DeviceMoniker.h"

namespace media_test {

using namespace platform::media;

std::string DemoIni() { return platform::JoinPath(LUMIVOX_DEMO_DIR, "demo.ini"); }

std::string DemoStream(const std::string& multiplex) {
  return platform::JoinPath(LUMIVOX_DEMO_DIR, multiplex + ".ts");
}

void UseDemoReceivers() {
  // A failed ASSERT leaves only this function, so the reload is skipped but the calling test goes
  // on unless it checks for the failure.
  ASSERT_TRUE(platform::WriteDefaultReceiversIni());
  platform::ReloadDevices();
}

std::string ReceiverOf(const std::string& multiplex) {
  // rfind with position 0 tests the prefix only: "dvbs2-x" gives "sat". A name with neither prefix
  // counts as terrestrial.
  if (multiplex.rfind("dvbs", 0) == 0) return "sat";
  if (multiplex.rfind("dvbc", 0) == 0) return "cable";
  return "terrestrial";
}

namespace {

int32_t ModulationOf(const std::string& text) {
  if (text == "QPSK") return kModulationQpsk;
  if (text == "8PSK") return kModulation8Psk;
  if (text == "QAM16") return kModulation16Qam;
  if (text == "QAM32") return kModulation32Qam;
  if (text == "QAM64") return kModulation64Qam;
  if (text == "QAM128") return kModulation128Qam;
  if (text == "QAM256") return kModulation256Qam;
  return kNotSet;
}

TuningSpace SpaceOf(const std::string& system) {
  TuningSpace space;
  // Whatever is not exactly DVB-C or DVB-T takes the satellite space, an empty or missing
  // DeliverySystem included. A failed lookup is reported below, yet the function still returns.
  const char* name = system == "DVB-C"   ? "Zorb-DVB-C"
                     : system == "DVB-T" ? "Zorb-DVB-T"
                                         : "Zorb-DVB-S";
  EXPECT_TRUE(FindSystemTuningSpace(name, &space)) << name;
  return space;
}

}  // namespace

DvbTuneRequest DemoTuneRequest(const std::string& multiplex) {
  const std::string ini = DemoIni();
  auto text = [&](const char* key) { return CIniFile::ReadString(ini, multiplex, key, ""); };
  // A key missing from the section becomes kNotSet, so a multiplex lists just the parameters its
  // system has.
  auto number = [&](const char* key) { return CIniFile::ReadInt(ini, multiplex, key, kNotSet); };
  DvbTuneRequest request = MakeTuneRequest(SpaceOf(text("DeliverySystem")));
  request.onid = number("OriginalNetworkId");
  request.tsid = number("TransportStreamId");
  Locator l;
  l.carrierFrequencyKHz = number("FrequencyKHz");
  l.modulation = ModulationOf(text("Modulation"));
  l.symbolRate = number("SymbolRateKs");
  l.bandwidthMHz = number("BandwidthMHz");
  const std::string pol = text("Polarisation");
  l.polarisation = pol == "H" ? kPolarisationH : pol == "V" ? kPolarisationV : kNotSet;
  request.locator = l;
  return request;
}

std::unique_ptr<Component> BindReceiverComponent(const Guid& wanted, const std::string& receiver) {
  // Tuner and capture of a receiver are both looked up under this one path, "virtual:sat/capture"
  // for "sat"; the wanted category tells them apart.
  const std::string path = "virtual:" + receiver + "/capture";
  for (const DeviceMoniker& m : EnumerateDeviceComponents(wanted)) {
    if (m.Receiver().devicePath != path) continue;
    std::unique_ptr<Component> component;
    EXPECT_EQ(m.Bind(&component), Result::Ok) << m.FriendlyName();
    return component;
  }
  ADD_FAILURE() << "no component of receiver " << receiver;
  return nullptr;
}

::testing::AssertionResult ReceiverGraph::Build(const std::string& receiver,
                                                TuningNetwork network) {
  const Guid& id = network == TuningNetwork::DvbS   ? clsid::DvbSNetworkProvider
                   : network == TuningNetwork::DvbC ? clsid::DvbCNetworkProvider
                                                    : clsid::DvbTNetworkProvider;
  Component* added = nullptr;
  if (Failed(graph.AddNew(id, "DVB Network Provider", &added)))
    return ::testing::AssertionFailure() << "no network provider";
  provider = dynamic_cast<NetworkProvider*>(added);
  auto tunerComponent = BindReceiverComponent(category::NetworkTuner, receiver);
  auto captureComponent = BindReceiverComponent(category::ReceiverComponent, receiver);
  // The casts come before the components are moved into the graph. A null component casts to null,
  // so the one check below covers both a missing device and one of the wrong type.
  tuner = dynamic_cast<ReceiverTuner*>(tunerComponent.get());
  capture = dynamic_cast<ReceiverCapture*>(captureComponent.get());
  if (!tuner || !capture) return ::testing::AssertionFailure() << "no tuner or capture";
  if (Failed(graph.Add(std::move(tunerComponent), "")) ||
      Failed(graph.Add(std::move(captureComponent), "")))
    return ::testing::AssertionFailure() << "cannot add the device components";
  if (Failed(graph.ConnectDirect(*provider->Output(), *tuner->Input())) ||
      Failed(graph.ConnectDirect(*tuner->Output(), *capture->Input())))
    return ::testing::AssertionFailure() << "cannot connect provider, tuner and capture";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ReceiverGraph::BuildAndTune(const std::string& multiplex) {
  DvbTuneRequest request = DemoTuneRequest(multiplex);
  // The receiver follows from the name but the network from the ini's DeliverySystem, so the two
  // must agree in the demo data.
  auto built = Build(ReceiverOf(multiplex), request.space.network);
  if (!built) return built;
  Result r = provider->SubmitTuneRequest(request);
  if (Failed(r)) return ::testing::AssertionFailure() << "tuning failed: " << ResultText(r);
  return ::testing::AssertionSuccess();
}

}  // namespace media_test
