#include "tests/channels/DialogTestSupport.h"

#include <cstdio>
#include <fstream>

#include "settings/BDASettings.h"
#include "foundation/ui/CfgPrompt.h"

namespace channels_test {

LONG SignalGraph::ChangeParameters(LONG serviceID, const DVBParam* block) {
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
  m_app.m_slots[0] = std::make_unique<SignalGraph>();
  SetCfgMessageBoxHook([this](const CfgMessage& message) {
    m_boxes.push_back(message.text);
    return CFG_IDOK;
  });
  SetCfgBeepHook([this] { ++m_beeps; });
  SetCfgDialogHook([this](QDialog* dialog) {
    return m_dialogAnswer ? m_dialogAnswer(dialog) : int(QDialog::Rejected);
  });
}

void DialogTest::TearDown() {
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
  for (size_t i = 0; i < entries.size(); ++i) out << i + 1 << "=" << entries[i] << "\n";
  return m_folder->Path().string();
}

}  // namespace channels_test
