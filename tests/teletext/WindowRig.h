// What the teletext window tests share: a main window and an application object that record
// what reaches them, graphs that count their teletext starts and stops, and a fixture with a
// window on the test's teletext folder.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "seams/MainFrameApi.h"
#include "graph/FilterGraph.h"
#include "teletext/DVBVideoTextDlg.h"
#include "tests/common/RecordingFrame.h"
#include "tests/platform/browser/BrowserTestSupport.h"
#include "tests/teletext/TeletextRecords.h"

namespace teletext_test {

// The main window: keeps the posted messages (any thread).
using RecordingFrame = testing_support::PostRecordingFrame;

class TeletextGraphDouble : public CFilterGraph {
 public:
  int GetTypeGraph() override { return GRAPH_DIGITAL; }
  LONG ChangeParameters(LONG, const DVBParam*) override { return 0; }
  LONG ChangePIDs(LONG, LONG, LONG, LONG, LONG, LONG, LONG) override { return 0; }
  LONG SetTeletextPID(LONG) override { return 0; }
  void StopTeletext() override { ++m_stops; }
  int m_stops = 0;
};

class AppDouble : public ITelvanaApp {
 public:
  CFilterGraph* GetPipGraph(int pip) override {
    return pip >= 1 && pip <= 4 ? m_slots[pip - 1] : nullptr;
  }
  BOOL IsAnyGraphRecording() override { return FALSE; }
  void LockGraphs() override {}
  void UnlockGraphs() override {}
  BOOL UpdateGraph(int, ChannelInfo) override { return FALSE; }
  void SetPipVideoRender(int, BOOL, BOOL) override {}
  CFilterGraph* m_slots[4] = {};
};

using browser_test::ProcessUntil;

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Hands the records to the window on a thread of its own, as the filter does.
  void Feed(const std::vector<Record>& records);
  // The script's result in the shown page.
  std::string PageValue(const std::string& script);
  // Waits until the shown page's title is the text.
  bool WaitForTitle(const std::string& title);
  // The window as shown, saved as build/screenshots/<name>.png.
  QImage Screenshot(const std::string& name);
  std::string Folder() const { return m_dlg->GetFolder(); }

  std::unique_ptr<CDVBVideoTextDlg> m_dlg;
  RecordingFrame m_frame;
  AppDouble m_app;
  TeletextGraphDouble m_graphs[2];
};

}  // namespace teletext_test
