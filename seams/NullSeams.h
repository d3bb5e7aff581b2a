// Null implementations of the seams' interfaces, for stand-ins (a frame without windows, a tree
// without items, a view that shows nothing). The interfaces themselves are pure, so the shell's
// own classes must implement every operation; a stand-in derives from the null class and
// overrides only what it records. What every stand-in must decide for itself (the commands and
// posted messages of a frame, the name and key of an item) stays pure here too.
#pragma once

#include <memory>
#include <string>
#include <vector>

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
  void ChangeItemPIDs(int /*kind*/, ITreeItem* /*item*/, BOOL /*ac3*/) override {}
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
