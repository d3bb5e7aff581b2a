// The analog capture graph (graph type 2): analog television and the video inputs of the hybrid
// cards, shown and recorded.
//
//   "Video Capture" pin "0" -> "Zorb SplitVideo" -> output 0: video feed -> (OVMixer ->) renderer
//                                                 output 1: video encoder -> multiplexer
//                   pin "3" -> "Zorb SplitAudio" -> output 0: audio encoder -> multiplexer
//                                                 output 1: audio feed -> sound renderer
//   multiplexer -> "Zorb FileWriter"
//
// The deinterlacer is the renderer's. Tuning goes by our channel plans (AnalogGraphTables.h):
// the channel number of the country's plan gives the frequency; the crossbar routes the tuner,
// composite or S-Video input to the capture.
//
// Threads: as every graph, GUI thread only; the graph's thread (Run) polls the disk space and
// the picture's aspect and posts.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "graph/FilterGraph.h"
#include "seams/GraphKinds.h"

namespace platform::media {
class IAnalogTuner;
class IAnalogVideoDecoder;
class ICaptureFormat;
class ICrossbar;
class IFileSink;
}  // namespace platform::media

// The crossbar inputs, as the graph stores them (0 counts as composite).
enum AnalogXBarInput : int {
  XBAR_INPUT_NONE = 0,
  XBAR_INPUT_TUNER = 1,
  XBAR_INPUT_COMPOSITE = 2,
  XBAR_INPUT_SVIDEO = 3,
};

// A capture device as EnumAnalogDevices lists it.
struct AnalogDeviceInfo {
  std::string friendlyName;
  std::string devicePath;
  uint32_t hwIndex = 0;
};

class CAnalogGraph : public CFilterGraph, public IAnalogGraphControl {
 public:
  // Components come from the registry (the default one when null).
  explicit CAnalogGraph(CProgramServices& services,
                        const platform::media::ComponentRegistry* registry = nullptr);
  ~CAnalogGraph() override;

  int Run() override;
  LONG BuildGraph(CParamDevice* device) override;
  LONG StartGraph() override;
  LONG PauseGraph() override;
  LONG StopGraph() override;
  // A graph that does not run under the start (its capture device has gone) records nothing:
  // the start is undone and reported stopped, and the result is FALSE.
  BOOL StartStopRecord(const char* file) override;
  // The encoders write a program stream with a picture: ".mpg", whatever the name asked for.
  std::string RecordFileFor(const std::string& file) override;
  // Analog reception has no signal statistics: FALSE, the values stay as they are.
  BOOL GetSignalStatistics(LONG& strength, LONG& quality, BOOL& locked) override;
  DWORD GetRecordTime() override { return m_Recording.Time(); }
  void UpdateInfo() override;
  void RefreshTreeView(BOOL deviceFilter, BOOL unused1, BOOL useFlag, BOOL unused2) override;
  LONG ChangeParameters(LONG, const DVBParam*) override { return 0; }
  // Analog has no PIDs.
  LONG ChangePIDs(LONG, LONG, LONG, LONG, LONG, LONG, LONG) override { return 0; }
  LONG SetTeletextPID(LONG) override { return 0; }
  BOOL SwitchH264RenderPin(BOOL) override { return TRUE; }
  BOOL SwitchVideoRenderPin(BOOL on) override;
  BOOL SwitchVideoRecordPin(BOOL on) override;
  // The sound to the speakers (the base's SetAudible switches it) and to the recording.
  BOOL SwitchDolbyPin(BOOL on) override;
  BOOL SwitchAudioPin(BOOL on) override;
  int GetTypeGraph() override { return GRAPH_ANALOG; }
  // "A%d" of the analog part's list position.
  std::string GetDeviceTag() override;

  // Tunes the tuner input to a channel of the country's plan: 0 on success with *signal the
  // tuner's signal-present answer; 1 without a tuner; an error code when the channel is not
  // valid or cannot be tuned.
  LONG PutChannel(LONG channel, LONG* signal) override;
  // 2 composite, 3 S-Video: routes the crossbar and keeps the input. TRUE when routed.
  BOOL ChangeVideoInput(int kind) override;
  // Sets the tuner's country and input type (cable 0, antenna 1) and gives the plan's lowest and
  // highest channel. 0 on success.
  LONG InitTuner(int inputType, LONG* countryCode, LONG* lowest, LONG* highest);

  // What the channel tree's analog and input items call (see seams/GraphKinds.h).
  int GetTunerInput() override { return int(m_nTunerInput); }
  BOOL InitTuner(int input, LONG& value, int& lowest, int& highest) override;
  // Keeps the tuner's present frequency as the fine tuning of the current channel; 1 without a
  // tuner or channel, else 0.
  LONG StoreAutoTune() override;
  // The tuner's (or the routed line input's) signal.
  BOOL IsSignalPresent();
  // The tuner input type of the channels tuned next (the channel record's).
  void SetTunerInputType(int inputType) { m_nTunerInput = inputType; }

  // The video capture devices, in enumeration order; adds nothing to the receiver list.
  static int EnumAnalogDevices(std::vector<AnalogDeviceInfo>* devices = nullptr);

  // State for the tests and the channel dialogs.
  LONG GetCountryCode() const { return m_nCountryCode; }
  int GetChannel() const { return m_nChannel; }
  int GetXBarInput() const { return m_nXBarInput; }
  BOOL IsAudioPresent() const { return m_bAudioPresent; }
  BOOL IsRecordSize() const { return m_bRecordSize; }
  int GetCaptureWidth() const { return m_nCaptureWidth; }
  int GetCaptureHeight() const { return m_nCaptureHeight; }
  int GetBuildCount() const { return m_nBuilds; }

 private:
  LONG Fail(LONG hr);
  LONG FindCaptureFilter(CParamDevice* device);
  void SetCaptureFormat();
  LONG LoadRenderers();
  LONG BuildVideoChain();
  LONG LoadEncoders();
  LONG BuildRecordChain();
  void ApplyEncoderParameters();
  void TearDownGraph();
  LONG RouteXBar(int kind);
  LONG SelectXBarInput();
  LONG TuneChannel(int channel);
  void ResetPins();
  void StopMedia();
  BOOL RebuildForRecordSize();

  Component* m_pCapture = nullptr;
  Component* m_pVideoSplit = nullptr;
  Component* m_pAudioSplit = nullptr;
  Component* m_pVideoFeed = nullptr;
  Component* m_pAudioFeed = nullptr;
  Component* m_pOverlayMixer = nullptr;
  Component* m_pAudioRenderer = nullptr;
  Component* m_pVideoEncoder = nullptr;
  Component* m_pAudioEncoder = nullptr;
  Component* m_pMultiplexer = nullptr;
  Component* m_pFileWriter = nullptr;
  platform::media::IAnalogTuner* m_pIAMTVTuner = nullptr;
  platform::media::ICrossbar* m_pIAMCrossbar = nullptr;
  platform::media::IAnalogVideoDecoder* m_pIAMAnalogVideoDecoder = nullptr;
  platform::media::ICaptureFormat* m_pIAMStreamConfig = nullptr;
  platform::media::IFileSink* m_pIFileSink = nullptr;

  LONG m_nCountryCode = 49;
  int m_nChannel = -1;
  int m_nChannelMin = 0;
  int m_nChannelMax = 999;
  int m_nTunerInput = 0;
  int m_nXBarInput = XBAR_INPUT_NONE;
  BOOL m_bRecordSize = FALSE;
  BOOL m_bAudioPresent = TRUE;
  int m_nCaptureWidth = 0;
  int m_nCaptureHeight = 0;
  int m_nBuilds = 0;
  std::atomic<bool> m_bStopInfo{false};
};
