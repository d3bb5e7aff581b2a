// The digital graph: receives a DVB-S, DVB-C or DVB-T service from a receiver and shows it,
// hears it, records it and dumps it as a transport stream.
//
//   network provider -> tuner -> capture -> pin tee -+-> "Demux" -> PSI, teletext, video, audio,
//                                                    |             AC-3 branches
//                                                    +-> TS demux -> TS dump writer
//                                                    +-> "CyberLink Demux" -> H.264 branch
//
// Each branch ends in a split/switch valve, so what is shown, heard and recorded is switched
// without rebuilding. Tuning goes either through tune requests to the network provider or,
// with NewTuningMechanism, straight to the tuner's control nodes (CDirectTuning).
//
// Threads: as every graph (seams/FilterGraph.h). ChangePIDs runs on the GUI thread; the dynamic
// PID monitor's changes are posted there. The graph thread (Run) starts the guide collection or
// the CAM's descrambling and then checks disk space and the picture's format. The teletext
// callback runs on the teletext filter's thread and only forwards.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "graph/FilterGraph.h"
#include "platform/media/TuningSpace.h"
#include "si/DVBParam.h"
#include "si/DynamicPIDsApp.h"

class CBdaProgItem;
class CDeviceInstanceCheck;
class CLnb;
class CZorbSiFiAdapter;

namespace platform::media {
class ICyberDemux;
class IDemodulator;
class IDemuxControl;
class IDeviceControl;
class IFileSink;
class IFrequencyFilter;
class ILnbInfo;
class INetworkTuner;
class ISignalStatistics;
class ITifControl;
}  // namespace platform::media

// Tuning through the tuner's control nodes, without network provider.
class CDirectTuning {
 public:
  CDirectTuning() = default;
  ~CDirectTuning() { Detach(); }
  CDirectTuning(const CDirectTuning&) = delete;
  CDirectTuning& operator=(const CDirectTuning&) = delete;

  // Takes the control nodes of the tuner; the last failing result (0 when all were found).
  LONG Attach(platform::media::Component* tunerFilter);
  // The ids are not used: the control nodes know no services. The block carries the LNB's
  // oscillators, switch frequency and range after the orbital position (DVB-S).
  LONG TuneDVBS(LONG onid, LONG sid, LONG tsid, const DVBParam& block);
  LONG TuneDVBC(LONG onid, LONG sid, LONG tsid, const DVBParam& block);
  LONG TuneDVBT(LONG onid, LONG sid, LONG tsid, const DVBParam& block);
  // Strength and quality -1 when they cannot be read; locked 0 or 1.
  LONG GetSignal(LONG& strength, LONG& quality, BOOL& locked);
  BOOL IsLocked();
  void Detach();

 private:
  enum class Kind { S, C, T };
  LONG Tune(Kind kind, const DVBParam& block);

  platform::media::Component* m_pTunerDevice = nullptr;
  platform::media::ISignalStatistics* m_pSignalStatistics = nullptr;
  platform::media::IFrequencyFilter* m_pFrequencyFilter = nullptr;
  platform::media::IDemodulator* m_pDemodulator = nullptr;
  platform::media::ILnbInfo* m_pLnbInfo = nullptr;
  platform::media::IDeviceControl* m_pDeviceControl = nullptr;
};

// Indexes of the six LNB values the graph's copy of a tuning block carries after the orbital
// position.
enum : int { LNB_VALUE_LOW = 0, LNB_VALUE_HIGH = 1, LNB_VALUE_SWITCH = 2, LNB_VALUE_RANGE = 3 };

class CDigitalGraph : public CFilterGraph {
 public:
  // The components come from the registry (the default one when null).
  explicit CDigitalGraph(CProgramServices& services,
                         const platform::media::ComponentRegistry* registry = nullptr);
  ~CDigitalGraph() override;

  // ===== Slots =====
  int Run() override;
  // 0 on success; 1 without device or for a device of no network; else the failing result.
  LONG BuildGraph(CParamDevice* device) override;
  LONG StartGraph() override;
  LONG PauseGraph() override;
  LONG StopGraph() override;
  BOOL GetSignalStatistics(LONG& strength, LONG& quality, BOOL& locked) override;
  BOOL IsEPGRunning() override;
  DWORD GetRecordTime() override { return m_Recording.Time(); }
  // Records the service into the file (null or empty stops): as a transport stream with our
  // own PAT and PMT and a ".info" side file when IsRecordTS, else as a program stream. TRUE
  // while a recording runs. The graph's recording does it (CRecording::Start and Stop).
  BOOL StartStopRecord(const char* file) override;
  void StartTeletext(LONG pid) override;
  void StopTeletext() override;
  BOOL IsDigital() override { return TRUE; }
  void StartEPG(LONG serviceID) override;
  void StopEPG() override;
  LONG ChangeDolby(LONG useDolby) override;
  LONG ChangeParameters(LONG serviceID, const DVBParam* block) override;
  LONG ChangePIDs(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID, LONG audioPID,
                  LONG ac3PID, LONG useDolby) override;
  LONG SetTeletextPID(LONG pid) override;
  BOOL SwitchH264RenderPin(BOOL on) override;
  BOOL SwitchVideoRenderPin(BOOL on) override;
  BOOL SwitchVideoRecordPin(BOOL on) override;
  BOOL SwitchDolbyPin(BOOL on) override;
  BOOL SwitchAudioPin(BOOL on) override;
  int GetTypeGraph() override { return GRAPH_DIGITAL; }
  // As the main graph: the frame's programme information reset, the state reported, the channel
  // record shown and the guide's present/following emptied. The network graph shares it.
  void UpdateInfo() override;
  void RefreshTreeView(BOOL deviceFilter, BOOL unused1, BOOL useFlag, BOOL unused2) override;
  std::string GetDeviceTag() override;
  // While a recording runs: the form it was started with; else what a start would choose.
  BOOL IsRecordTS() override;
  std::string RecordFileFor(const std::string& file) override;
  BOOL HasH264Path() override { return m_bH264Path.load(); }
  BOOL IsH264Service() override { return m_bH264Service.load(); }
  BOOL IsSignalLocked() override;
  int GetNetworkType() override;

  // ===== The graph's own operations =====
  // The recording's PAT and PMT packets (188 bytes each) for the tuned service; FALSE for a null
  // packet pointer (CRecording::BuildTables).
  BOOL SyntheticPatPmt(BYTE* pat, BYTE* pmt, WORD* pmtPid, WORD* programNumber);
  // Writes the recording's ".info" side file for the tuned service; FALSE (traced) when it
  // cannot be written (CRecording::WriteInfoFile).
  BOOL TSInfoFile(const std::string& file, WORD pmtPid, WORD programNumber);
  LONG RunCore();
  LONG StopCore();
  LONG CreateDVBSTuneRequest(LONG onid, LONG sid, LONG tsid, LONG frequency, LONG symbolRate,
                             LONG inversion, LONG modulation, LONG polarisation, LONG orbitalPos,
                             platform::media::DvbTuneRequest** request);
  LONG CreateDVBCTuneRequest(LONG onid, LONG sid, LONG tsid, LONG frequency, LONG symbolRate,
                             LONG inversion, LONG modulation, LONG bandwidthIndex,
                             platform::media::DvbTuneRequest** request);
  LONG CreateDVBTTuneRequest(LONG onid, LONG sid, LONG tsid, LONG frequency, LONG inversion,
                             LONG modulation, LONG bandwidthIndex,
                             platform::media::DvbTuneRequest** request);
  LONG PutTunerInputRange(LONG range);
  void RemoveTifPIDs();
  // Start and stop the guide collection and the graph thread (the network graph has its own).
  virtual void StartWork();
  virtual void StopWork();
  void StartDynPIDs();
  // On the monitor's thread: posts a copy of the change to the GUI thread.
  static void OnPIDChangeCallback(const DynPIDParam* param);
  // The item of the tuned service takes the PIDs of the change.
  void SavePIDs(const DynPIDParam* param);
  // On the teletext filter's thread: hands the page record to the services' main window.
  static void OnTeletextData(CProgramServices* services, const BYTE* data, WORD length);

  // Read by the guide collector: the orbital position of the last satellite tune request.
  WORD GetOrbitalPosition() const { return m_wOrbitalPos.load(); }
  LONG GetPMTPID() const { return m_lPMTPID; }
  LONG GetVideoPID() const { return m_lVideoPID; }
  LONG GetH264PID() const { return m_lH264PID; }
  LONG GetAudioPID() const { return m_lAudioPID; }
  LONG GetAC3PID() const { return m_lAC3PID; }
  LONG GetTeletextPID() const { return m_lTeletextPID; }
  BOOL IsTSPath() const { return m_bTSPath.load(); }
  // ===== Receiver enumeration (GUI thread) =====
  // A receiver as the selection lists it: its display text and a new record.
  struct DeviceEntry {
    std::string text;
    std::unique_ptr<CParamDevice> device;
  };
  // Appends the receivers of families 1, 2 and 3 that the driver can open and describe, then
  // the entry without hardware (a play-only record). FALSE (traced, nothing appended) when the
  // device-instance table cannot be opened.
  static BOOL EnumDigitalDevices(std::vector<DeviceEntry>& entries);
  // Appends the receivers of one family.
  static void FillComboDevice(std::vector<DeviceEntry>& entries, int family,
                              CDeviceInstanceCheck* table);
  // Another running program holds the receiver.
  static BOOL IsHardwareUsed(int deviceIndex, int family, CDeviceInstanceCheck* table);

  // Adds the first device component of the category (with the hardware check: the one whose
  // name and hardware index are the receiver's) and connects it to connectTo (from it, or to it).
  // E_FAIL when none fits, E_UNEXPECTED for an empty category.
  LONG LoadFilter(const platform::media::Guid& category, Component** filter, Component* connectTo,
                  BOOL connectFromConnectTo, BOOL checkHardware);

 protected:
  LONG RenderDemux();
  // The steps of RenderDemux, in its order; those returning LONG end the build on a failure.
  LONG ConnectSourceToDemux();
  LONG RenderSections();
  LONG RenderTeletext();
  void CreateSoundPin();
  LONG CreateMainDemuxPins();
  LONG LoadDecodersAndWriters(BOOL overlay, Component** renderer);
  LONG ConnectPictureAndRecording(BOOL overlay, Component* renderer);
  void RenderOsd(BOOL overlay, Component* renderer);
  void RenderH264AndDump();
  LONG ConnectSound();
  void RenderFreeDemuxPins(platform::media::Graph& graph);
  void FindSectionInterface();
  // Branches of ChangePIDs: the H.264 demultiplexer's service, and the transport-stream dump's
  // PIDs (GRAPH_E_FAIL when they cannot be mapped).
  void SelectH264Service(LONG serviceID, LONG pmtPID, LONG h264PID);
  LONG MapTransportStreamDump(LONG videoPID, LONG h264PID, LONG audioPID, LONG ac3PID,
                              BOOL recordMpeg, LONG recordAudio);
  // The build succeeded: stopped, built, the deinterlace setting applied, the state reported.
  void MarkBuilt();
  void TearDownGraph();
  // The digital item of the graph's channel in the hidden tree; null (traced) otherwise.
  CBdaProgItem* FindDigitalItem(const char* invalidStatus, const char* invalidKey,
                                const char* invalidItem);
  // Applies the PIDs of a posted change on the GUI thread.
  void ApplyPIDChange(const CPIDData& change);
  void ApplyPinStates();
  void ApplyH264RenderState();
  // What the graph offers its recording: the writers, and the tuned service.
  RecordWriters Writers() const;
  RecordedService Service() const;
  // Whether the picture is shown during the running recording.
  BOOL RecordingShowsPicture(BOOL h264) const;
  void PostVideoRenderState(BOOL on);
  LONG Fail(LONG hr, const char* text);
  // The LNB of a satellite block (the default LNB for orbital position -1); null, traced, when
  // there is none.
  CLnb* FindLnb(LONG orbitalPos, const char* missingTrace, std::unique_ptr<CLnb>& fallback);
  void StartDigiTtx(LONG pid);
  void StopDigiTtx();
  // Stops the graph, running or paused, for a change of its chains; the state it was in.
  platform::media::GraphState HaltForChainChange();
  // Puts the graph back into the state HaltForChainChange found.
  void ResumeAfterChainChange(platform::media::GraphState was);
  // The chains are changed on a halted graph (RebuildChains halts it once for both).
  LONG SetAudioChain(BOOL renderDolby);
  LONG SetVideoChain(BOOL h264);
  void UpdateDxvaState();
  // ChangePIDs keeps the H.264 PID from the H.264 demultiplexer (the picture stays off).
  virtual BOOL HoldsBackH264Pid();
  // The graph thread's picture check: the picture's format measured and told to the main frame.
  void PollPictureFormat();

  // ===== Members =====
  std::optional<platform::media::TuningSpace> m_pTuningSpace;
  platform::media::INetworkTuner* m_pITuner = nullptr;
  Component* m_pNetworkProvider = nullptr;
  Component* m_pTunerDevice = nullptr;
  Component* m_pCaptureDevice = nullptr;
  Component* m_pDemux = nullptr;
  Component* m_pVideoDecoder = nullptr;
  Component* m_pAudioDecoder = nullptr;
  Component* m_pTIF = nullptr;
  Component* m_pOverlayMixer = nullptr;
  Component* m_pAudioRenderer = nullptr;
  Component* m_pTeleTxt = nullptr;
  Component* m_pH264Decoder = nullptr;
  Component* m_pH264Demux = nullptr;
  Component* m_pSplitTS = nullptr;
  Component* m_pDemuxTS = nullptr;
  Component* m_pDumpWriter = nullptr;
  Component* m_pSplitAudio = nullptr;
  Component* m_pSplitDolby = nullptr;
  Component* m_pSplitVideo = nullptr;
  Component* m_pSplitH264 = nullptr;
  Component* m_pMultiplexer = nullptr;
  Component* m_pFileWriter = nullptr;
  platform::media::IDemuxControl* m_pMpeg2Demux = nullptr;
  platform::media::IDemuxControl* m_pMpeg2DemuxTS = nullptr;
  platform::media::ICyberDemux* m_pH264PID = nullptr;
  platform::media::IPidMap* m_pVideoPIDMap = nullptr;
  platform::media::IPidMap* m_pAudioPIDMap = nullptr;
  platform::media::IPidMap* m_pAC3PIDMap = nullptr;
  platform::media::IPidMap* m_pSparePIDMap = nullptr;
  platform::media::IPidMap* m_pTSPIDMap = nullptr;
  platform::media::IPidMap* m_pPSIPIDMap = nullptr;
  platform::media::IPidMap* m_pTeletextPIDMap = nullptr;
  platform::media::ITifControl* m_pTIFControl = nullptr;
  Pin* m_pAC3Pin = nullptr;
  Pin* m_pTunerInPin = nullptr;
  Pin* m_pTunerOutPin = nullptr;
  platform::media::IFileSink* m_pFileSink = nullptr;
  platform::media::IFileSink* m_pTSFileSink = nullptr;
  platform::media::ISignalStatistics* m_pTunerPinStatistics = nullptr;
  std::atomic<LONG> m_lONID{0};
  std::atomic<LONG> m_lTSID{0};
  std::atomic<LONG> m_lPMTPID{0};
  DVBParam m_DVBParam{};
  std::atomic<WORD> m_wOrbitalPos{0};
  std::atomic<LONG> m_lVideoPID{101};
  std::atomic<LONG> m_lH264PID{0};
  std::atomic<LONG> m_lAudioPID{102};
  std::atomic<LONG> m_lAC3PID{0};
  std::atomic<LONG> m_lTeletextPID{0};
  std::atomic<LONG> m_bUseDolby{0};
  std::atomic<BOOL> m_bH264Service{FALSE};
  std::atomic<BOOL> m_bH264Path{FALSE};
  std::atomic<BOOL> m_bTSPath{FALSE};
  std::atomic<BOOL> m_bNoSubmit{FALSE};
  std::atomic<BOOL> m_bH264RenderPin{TRUE};
  // A tune came after the last ChangePIDs (the graph's thread and the caller's; set by
  // ChangeParameters, taken by ChangePIDs).
  std::atomic<BOOL> m_bRetuned{FALSE};
  std::unique_ptr<CDirectTuning> m_pDirectTuning;
  std::set<std::string> m_refusalsTold;  // each refused value is shown to the user once
  CDynamicPIDsApp m_DynamicPIDsApp;
  Component* m_pSectionFilter = nullptr;
  // The network graph's chain (CNetworkGraph): the program list "Zorb PSI" on the "PSI" pin,
  // the section source on a "Sections" pin, no transport information filter, the OSD straight
  // to the renderer.
  BOOL m_bNetworkChain = FALSE;
  Component* m_pPsiFilter = nullptr;
  std::unique_ptr<CZorbSiFiAdapter> m_pSectionAdapter;
  std::atomic<BOOL> m_bStopRequest{TRUE};
  // The graph's receiver is the first of the list, whose CAM descrambles (set by StartWork on
  // the GUI thread for the graph thread).
  std::atomic<BOOL> m_bFirstReceiver{FALSE};
  // The graph thread's first pass of a run is still to come.
  std::atomic<BOOL> m_bFirstPass{TRUE};
  int m_nAspectPass = 0;

 private:
  // The steps of ChangePIDs. Those returning LONG give GRAPH_E_FAIL when a PID cannot be mapped.
  void UnmapServicePids();
  // The decoders whose stream the switch changes discard what they hold of the service left.
  void DiscardStreamsLeft(LONG serviceID, LONG videoPID, LONG h264PID, LONG audioPID,
                          LONG ac3PID);
  BOOL ChooseRenderedAudio(LONG audioPID, LONG ac3PID, LONG& useDolby);
  // The audio and video chains rebuilt where the service needs others: the first failure, or
  // nothing when no chain was rebuilt.
  std::optional<LONG> RebuildChains(BOOL previousDolby, BOOL renderDolby, LONG h264PID);
  LONG MapServicePids(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID, LONG audioPID,
                      LONG ac3PID, BOOL renderDolby);
  LONG MapPicture(LONG videoPID);
  LONG MapRecordedSound(LONG videoPID, BOOL recordMpeg, LONG recordAudio);
  LONG MapHeardSound(LONG audioPID, LONG ac3PID, BOOL renderDolby);
  void RememberService(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID, LONG audioPID,
                       LONG ac3PID, LONG useDolby);
  // The steps of ChangeParameters: the tuner's own control nodes (FALSE when a satellite block
  // has no LNB) or a tune request to the network provider.
  void UnmapForRetune();
  BOOL TuneDirectly(int network, LONG serviceID, const DVBParam& block);
  void TellRefusal(const std::string& refused);
  BOOL SetUpSatelliteLnb(const DVBParam& block, DVBParam& tuning);
  LONG CreateTuneRequest(int network, LONG serviceID, const DVBParam& block,
                         platform::media::DvbTuneRequest** request);
  LONG TuneByRequest(int network, LONG serviceID, const DVBParam& block);
  void ResetH264Demux();
};
