/*
 * Builds the fixtures the dialog tests run on: receiver records in the settings, a graph that logs
 * tuning calls before passing them to its base class, and hooks that answer message boxes, beeps
 * and dialogs. SetUp installs the hooks and TearDown clears them. Satellite lists are written to a
 * folder the fixture creates on first use.
 */
#include "tests/channels/DialogTestSupport.h"

#include <cstdio>
#include <fstream>

#include "platform/media/ReceiverFacts.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "foundation/ui/CfgPrompt.h"

namespace channels_test {

CParamDevice* AddVirtualReceiver(const std::string& receiver, int networkType) {
  return AddReceiver("virtual:" + receiver + "/capture", 0, networkType);
}

// A path no receiver has still adds a record, with only the digital flag set; a tuner index out of
// range throws from at().
CParamDevice* AddReceiver(const std::string& devicePath, size_t tunerIndex, int networkType) {
  auto device = std::make_unique<CParamDevice>();
  device->m_dwFlags = CParamDevice::FLAG_DIGITAL;
  for (const auto& facts : platform::media::EnumerateReceivers()) {
    if (facts.devicePath != devicePath) continue;
    DeviceParam& d = device->m_Digital;
    std::snprintf(d.szTunerName, sizeof d.szTunerName, "%s",
                  facts.tunerNames.at(tunerIndex).c_str());
    std::snprintf(d.szCaptureName, sizeof d.szCaptureName, "%s", facts.captureName.c_str());
    d.nHwIndex = int(facts.hardwareIndex);
    d.nDeviceFamily = facts.family;
    d.nNetworkType = networkType;
  }
  // Taken before the move empties `device`; the settings own the record from then on.
  CParamDevice* raw = device.get();
  glbSettings->AddDevice(std::move(device));
  return raw;
}

LONG SignalGraph::ChangeParameters(LONG serviceID, const DVBParam* block) {
  // Keeps a copy, so tests can read it after the caller's block is gone; a null block is passed on
  // but not logged.
  if (block) m_blocks.push_back(*block);
  return RecordingGraph::ChangeParameters(serviceID, block);
}

LONG SignalGraph::ChangePIDs(LONG serviceID, LONG pmt, LONG video, LONG h264, LONG audio,
                             LONG ac3, LONG dolby) {
  m_pids.push_back({serviceID, video, h264, audio, ac3, dolby});
  return RecordingGraph::ChangePIDs(serviceID, pmt, video, h264, audio, ac3, dolby);
}

BOOL SignalGraph::GetSignalStatistics(LONG& strength, LONG& quality, BOOL& locked) {
  strength = m_strength;
  quality = m_quality;
  locked = m_locked;
  return TRUE;
}

void DialogTest::SetUp() {
  ChannelTest::SetUp();
  // Graph() casts Slot(1) to SignalGraph unchecked, so this slot must hold one.
  m_app.m_slots[0] = std::make_unique<SignalGraph>();
  SetCfgMessageBoxHook([this](const CfgMessage& message) {
    m_boxes.push_back(message.text);
    return CFG_IDOK;
  });
  SetCfgBeepHook([this] { ++m_beeps; });
  SetCfgDialogHook([this](QDialog* dialog) {
    // Read at each call, so a test may set its answer after SetUp.
    return m_dialogAnswer ? m_dialogAnswer(dialog) : int(QDialog::Rejected);
  });
}

void DialogTest::TearDown() {
  // The hooks capture this fixture and must not outlive it.
  SetCfgMessageBoxHook({});
  SetCfgBeepHook({});
  SetCfgDialogHook({});
  ChannelTest::TearDown();
}

std::string DialogTest::SatFolder(int position, const std::vector<std::string>& entries) {
  if (!m_folder) m_folder = std::make_unique<TestFolder>("sat");
  char name[16];
  std::snprintf(name, sizeof name, "%04d.ini", position);
  std::ofstream out(m_folder->File(name));
  out << "[SATTYPE]\n1=" << position << "\n2=Test satellite\n[DVB]\n0=" << entries.size() << "\n";
  // Keys count from 1, key 0 holds the number: two entries give 0=2, 1=..., 2=....
  for (size_t i = 0; i < entries.size(); ++i) out << i + 1 << "=" << entries[i] << "\n";
  return m_folder->Path().string();
}

}  // namespace channels_test
