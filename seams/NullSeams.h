// Null implementations of the seams' interfaces, for stand-ins (a frame without windows, a tree
// without items, a view that shows nothing). The interfaces themselves are pure, so the shell's
// own classes must implement every operation; a stand-in derives from the null class and
// overrides only what it records. What every stand-in must decide for itself (the commands and
// posted messages of a frame, the name and key of an item) stays pure here too.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "seams/FilterGraph.h"
#include "seams/MainFrameApi.h"

// A frame without video windows, views and message boxes.
class CNullMainFrame : public IMainFrame {
 public:
  void SendFrameMessage(UINT /*message*/, uint64_t /*wParam*/, int64_t /*lParam*/) override {}
  BOOL PostMessageBox(const char* /*textKey*/, const char* /*titleKey*/) override { return FALSE; }
  BOOL DockWindow(int /*slot*/) override { return FALSE; }
  BOOL UndockWindow(int /*slot*/) override { return FALSE; }
  int GetVideoWndMode() override { return 0; }
  QWidget* GetFrameWindow() override { return nullptr; }
  ITelvanaView* GetTelvanaView() override { return nullptr; }
  void SetEpgInfoValid(BOOL /*valid*/) override {}
  void SetInfoEpgEvents(const PROGRAM_INFO* /*events*/, int /*count*/, BOOL /*repaint*/) override {}
  void SetInfoProgram(const PROGRAM_INFO* /*info*/) override {}
  void SetInfoStreamFormat(int /*pictureFormat*/, int /*audioMark*/) override {}
  void SetInfoChannel(const ChannelInfo& /*info*/) override {}
  void ResetInfo() override {}
  void StopWorkerThread(DWORD /*timeoutMs*/) override {}
  void RestartWorkerThread() override {}
  void OnMhpEnded() override {}
  void OnTeletextPage(const BYTE* /*data*/, WORD /*length*/) override {}
  void ExecCmdSetTreeItem(BOOL /*flag*/, ITreeItem* /*item*/) override {}
  void ChangeItemPIDs(int /*kind*/, ITreeItem* /*item*/, BOOL /*ac3*/) override {}
};

// A graph that has nothing: never built, stopped, no recording, no service, no device; it
// cannot be tuned (GRAPH_E_FAIL). Its type is the stand-in's to decide.
class CNullFilterGraph : public IFilterGraph {
 public:
  LONG ChangeParameters(LONG /*serviceID*/, const DVBParam* /*block*/) override {
    return GRAPH_E_FAIL;
  }
  LONG ChangePIDs(LONG /*serviceID*/, LONG /*pmtPID*/, LONG /*videoPID*/, LONG /*h264PID*/,
                  LONG /*audioPID*/, LONG /*ac3PID*/, LONG /*useDolby*/) override {
    return GRAPH_E_FAIL;
  }
  LONG SetTeletextPID(LONG /*pid*/) override { return GRAPH_E_FAIL; }
  void StartEPG(LONG /*serviceID*/) override {}
  void StopEPG() override {}
  BOOL IsEPGRunning() override { return FALSE; }
  BOOL IsBuilt() const override { return FALSE; }
  int GetGraphState() const override { return GRAPH_STATE_INIT; }
  BOOL IsRunning() override { return FALSE; }
  BOOL IsRecording() override { return FALSE; }
  BOOL IsPaused() override { return FALSE; }
  DWORD GetRecordTime() override { return 0; }
  const std::string& GetRecordFileName() const override {
    static const std::string none;
    return none;
  }
  BOOL IsTimeShift() const override { return FALSE; }
  BOOL IsFullScreen() const override { return FALSE; }
  int GetAudioFormat() const override { return AUDIO_FORMAT_UNKNOWN; }
  LONG GetServiceID() const override { return 0; }
  ChannelInfo* GetChannelInfo(ChannelInfo* buffer) const override {
    *buffer = ChannelInfo{};
    return buffer;
  }
  CParamDevice* GetDevice() const override { return nullptr; }
  BOOL GetGraphPosition(std::string& /*position*/) override { return FALSE; }
  BOOL HasH264Path() override { return FALSE; }
  void ShowFilterPropertyPage(QWidget* /*owner*/, const char* /*filterName*/) override {}
};

// A document without a file.
class CNullTelvanaDoc : public ITelvanaDoc {
 public:
  BOOL SaveModified() override { return TRUE; }
};

// An item without pictures and without a service record.
class CNullTreeItem : public ITreeItem {
 public:
  BOOL HasVideo() const override { return FALSE; }
  BOOL IsH264() const override { return FALSE; }
  int GetItemType() const override { return ITEM_NONE; }
  CBdaProgItem* GetDigitalRecord() override { return nullptr; }
};

// A tree without items and files.
class CNullTreeView : public IBDATreeView {
 public:
  ITreeItem* GetHiddenRoot(int /*itemType*/) override { return nullptr; }
  ITreeItem* GetCurrSelTreeItem() override { return nullptr; }
  ITreeItem* FindTreeItemByKey(int /*tree*/, const std::string& /*key*/) override {
    return nullptr;
  }
  void MarkEPGFavorites(ITreeItem* /*node*/) override {}
  BOOL FillListWithItems(ITreeItem* /*node*/, std::vector<TreeListRow>& /*rows*/,
                         const ListFilter& /*filter*/) override {
    return FALSE;
  }
  BOOL ExportChannellsit(const std::string& /*path*/) override { return FALSE; }
  std::unique_ptr<IChannelList> ReadListFile(const std::string& /*path*/) override {
    return nullptr;
  }
  void ReplaceTrees(std::unique_ptr<IChannelList> /*list*/) override {}
  void RefreshVisibleTree(BOOL /*analogTV*/) override {}
  BOOL SaveListFile(const std::string& /*path*/) override { return FALSE; }
  BOOL LoadListFile(const std::string& /*path*/) override { return FALSE; }
  BOOL SaveListFileOnClose(const std::string& path) override { return SaveListFile(path); }
  QWidget* GetWidget() override { return nullptr; }
};

// An info view that shows nothing.
class CNullInfoView : public IBDAInfoView {
 public:
  QWidget* GetWidget() override { return nullptr; }
  void SetChannel(const ChannelInfo& /*info*/, BOOL /*repaint*/) override {}
  void SetStreamFormat(int /*pictureFormat*/, int /*audioMark*/, BOOL /*repaint*/) override {}
  void SetStatusText(const char* /*text*/, BOOL /*repaint*/) override {}
  void SetTimerText(const char* /*text*/) override {}
  void SetTimerState(int /*state*/) override {}
  int SetEpgEvents(const PROGRAM_INFO* /*events*/, int /*count*/, BOOL /*repaint*/) override {
    return 0;
  }
  void SetProgramInfo(const PROGRAM_INFO* /*info*/, BOOL /*repaint*/) override {}
  void ClearInfo(BOOL /*repaint*/) override {}
  void ShowNoSignal(BOOL /*repaint*/) override {}
  void ClearSignalLines(BOOL /*repaint*/) override {}
  BOOL GetRecordFileTitle(std::string& title, int /*maxLength*/) override {
    title = "RecordFile";
    return FALSE;
  }
  void Repaint() override {}
};
