// What the dialog tests share: a digital graph stand-in that keeps the tuning blocks, PIDs and
// signal it was given, the answers to message boxes and dialogs, and a satellite list file.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "tests/channels/ChannelTestSupport.h"

class CParamDevice;

namespace channels_test {

// Adds the record the receiver selection makes for a virtual receiver ("sat", "cable",
// "terrestrial") of the network type to the settings' receiver list.
CParamDevice* AddVirtualReceiver(const std::string& receiver, int networkType);
// The same for the receiver of a capture device path, with its tuner of that index (a combined
// box: 0 cable, 1 terrestrial).
CParamDevice* AddReceiver(const std::string& devicePath, size_t tunerIndex, int networkType);

class SignalGraph : public RecordingGraph {
 public:
  explicit SignalGraph(int type = GRAPH_DIGITAL) : RecordingGraph(type) {}
  LONG ChangeParameters(LONG serviceID, const DVBParam* block) override;
  LONG ChangePIDs(LONG serviceID, LONG pmt, LONG video, LONG h264, LONG audio, LONG ac3,
                  LONG dolby) override;
  BOOL GetSignalStatistics(LONG& strength, LONG& quality, BOOL& locked) override;
  int GetNetworkType() override { return m_network; }
  void SetRecording(BOOL on) {
    on ? Recording().MarkStarted("recording.ts") : Recording().MarkStopped();
  }
  void SetTimeShift(int partner) { m_nTimeShiftPip = partner; }
  void SetAudioFormat(int format) { m_nAudioFormat = format; }

  struct Pids {
    LONG serviceId, video, h264, audio, ac3, dolby;
  };
  int m_network = 1;
  std::vector<DVBParam> m_blocks;
  std::vector<Pids> m_pids;
  LONG m_strength = 0, m_quality = 0;
  BOOL m_locked = FALSE;
};

// A channel test whose current slot holds a SignalGraph, with every message box, dialog and
// beep answered and remembered.
class DialogTest : public ChannelTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  SignalGraph& Graph() { return *static_cast<SignalGraph*>(m_app.Slot(1)); }
  // The folder of a satellite list "<position>.ini" holding the entries.
  std::string SatFolder(int position, const std::vector<std::string>& entries);

  std::vector<std::string> m_boxes;  // texts of the message boxes
  int m_beeps = 0;
  // Answers the dialogs run modally (Rejected when empty).
  std::function<int(QDialog*)> m_dialogAnswer;
  std::unique_ptr<TestFolder> m_folder;
};

}  // namespace channels_test
