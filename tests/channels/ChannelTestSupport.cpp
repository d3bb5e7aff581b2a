/*
 * Builds the surroundings the channel tests run in and records what reaches them. The fixture's
 * constructor loads the strings and then creates the settings; SetUp plugs the fake application
 * and main window into the program services, and TearDown unplugs them before the destructor drops
 * the settings. A request to the application for a graph fills the slot named by LastPIP with a
 * RecordingGraph, whose tuning calls end up as text lines in m_calls for a test to compare.
 */
#include "tests/channels/ChannelTestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"

namespace channels_test {

// A null block is logged as frequency 0, so service 5 without one gives "ChangeParameters 5 0".
LONG RecordingGraph::ChangeParameters(LONG serviceID, const DVBParam* block) {
  m_calls.push_back("ChangeParameters " + std::to_string(serviceID) + " " +
                    std::to_string(block ? block->lFrequency : 0));
  return 0;
}

// Only the service, video and audio numbers go into the line; the other four PIDs leave no trace.
LONG RecordingGraph::ChangePIDs(LONG serviceID, LONG, LONG video, LONG, LONG audio, LONG, LONG) {
  m_calls.push_back("ChangePIDs " + std::to_string(serviceID) + " " + std::to_string(video) + " " +
                    std::to_string(audio));
  return 0;
}

BOOL RecordingGraph::InitTuner(int input, LONG& value, int& lowest, int& highest) {
  m_calls.push_back("InitTuner " + std::to_string(input));
  m_tunerInput = input;
  value = 7;
  lowest = 2;
  highest = 99;
  return TRUE;
}

LONG RecordingGraph::PutChannel(int channel, BOOL* signal) {
  m_calls.push_back("PutChannel " + std::to_string(channel));
  if (signal) *signal = TRUE;
  return 0;
}

BOOL RecordingGraph::ChangeVideoInput(int kind) {
  m_calls.push_back("ChangeVideoInput " + std::to_string(kind));
  return m_routeResult;
}

CFilterGraph* SlotApp::GetPipGraph(int pip) {
  return pip >= 1 && pip <= 4 ? m_slots[size_t(pip - 1)].get() : nullptr;
}

// LastPIP counts from 1 and must lie in 1 to 4, as it indexes the slots. The type is noted first,
// so failed requests appear in m_updates too.
BOOL SlotApp::UpdateGraph(int type, ChannelInfo info) {
  m_updates.push_back(type);
  auto& slot = m_slots[size_t(glbSettings->LastPIP - 1)];
  // The old graph goes before a new one is made. With m_buildFails set, a change of type therefore
  // leaves the slot empty and returns FALSE, while a matching graph that is not a play graph stays
  // and succeeds.
  if (slot && (slot->GetTypeGraph() != type || type == GRAPH_PLAY)) slot.reset();
  if (!slot && !m_buildFails) slot = std::make_unique<RecordingGraph>(type);
  if (!slot) return FALSE;
  slot->m_info = info;
  return TRUE;
}

void RecordingFrame::SendFrameMessage(UINT message, uint64_t wParam, int64_t) {
  if (glbSettings && message == glbSettings->m_uMsgExecCmd) m_sentCommands.push_back(wParam);
}

std::shared_ptr<CDigitalItem> MakeService(const ServiceSpec& spec) {
  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, spec.networkType);
  record.m_eServiceType = spec.image == BMP_DIGITAL_TV      ? CBdaProgItem::SERVICE_TV
                          : spec.image == BMP_DIGITAL_RADIO ? CBdaProgItem::SERVICE_RADIO
                                                            : CBdaProgItem::SERVICE_NONE;
  record.m_wServiceID = spec.serviceId;
  record.m_wVideoPID = spec.image == BMP_DIGITAL_TV ? 0x101 : 0;
  record.m_wAudioPID = 0x102;
  record.m_wH264PID = spec.h264Pid;
  record.m_dwScrambled = spec.scrambled;
  record.m_strServiceName = spec.name;
  record.m_strProviderName = spec.provider;
  record.m_DVBParam.lONID = 1;
  // Derived from the service ID, so service 3 gets 1003 and different services differ here too.
  record.m_DVBParam.lTSID = 1000 + spec.serviceId;
  record.m_DVBParam.lFrequency = spec.frequency;
  record.m_DVBParam.lPolarisation = spec.polarisation;
  record.m_DVBParam.lSymbolRate = 27500;
  auto item = std::make_shared<CDigitalItem>(spec.image, record);
  item->SetName(spec.name.c_str());
  item->SetFavoriteID(spec.favoriteId);
  return item;
}

TestFolder::TestFolder(const std::string& prefix) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process ID and the test name keep parallel runs and different tests apart.
  m_path = std::filesystem::temp_directory_path() /
           (prefix + "-" + std::to_string(::getpid()) + "-" + (test ? test->name() : "none"));
  std::filesystem::remove_all(m_path);
  std::filesystem::create_directories(m_path);
}

TestFolder::~TestFolder() {
  // With an error_code a failed removal is reported here instead of thrown out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

void ChannelTest::SetUpTestSuite() {
  // QApplication keeps references to these for its whole life, so they must be static.
  static int argc = 1;
  static char name[] = "channels_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

ChannelTest::ChannelTest() {
  glbLangMaster.SetStringTable(TelvanaStringTable());
  EXPECT_GE(glbLangMaster.InitWithFolder(LUMIVOX_PROGRAM_DIR, "telvana"), 1);
  // The fixtures' members take the services next: without settings nothing can run.
  if (!CreateSettings()) {
    ADD_FAILURE() << "CreateSettings failed";
    std::abort();
  }
}

ChannelTest::~ChannelTest() { DestroySettings(); }

CProgramServices& ChannelTest::ProgramServices() { return glbSettings->ProgramServices(); }

void ChannelTest::SetUp() {
  ASSERT_NE(glbSettings, nullptr);
  glbSettings->m_uMsgExecCmd = 0xC001;
  glbSettings->ProgramServices().m_pApp = &m_app;
  glbSettings->ProgramServices().m_pMainFrame = &m_frame;
  glbSettings->LastPIP = 1;
  glbSettings->LastProg = "";
}

void ChannelTest::TearDown() {
  glbSettings->ProgramServices().m_pMainFrame = nullptr;
  glbSettings->ProgramServices().m_pApp = nullptr;
  glbSettings->ProgramServices().m_pTreeView = nullptr;
}

void ChannelTest::AddReceiver(bool analog) {
  auto device = std::make_unique<CParamDevice>();
  if (analog) std::strcpy(device->m_Analog.szTunerName, "Analog Tuner");
  glbSettings->AddDevice(std::move(device));
}

}  // namespace channels_test
