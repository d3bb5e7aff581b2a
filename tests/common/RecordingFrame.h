// A main window for tests: keeps what is posted to it, from any thread, and ignores the other
// calls; a test's own frame derives from it for the calls it watches.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "seams/MainFrameApi.h"
#include "seams/NullSeams.h"

namespace testing_support {

class PostRecordingFrame : public CNullMainFrame {
 public:
  struct Posted {
    UINT message;
    uint64_t wParam;
    int64_t lParam;
  };

  void ExecCommand(UINT) override {}
  BOOL PostFrameMessage(UINT message, uint64_t wParam, int64_t lParam) override {
    std::lock_guard<std::mutex> guard(m_postLock);
    m_posted.push_back({message, wParam, lParam});
    return TRUE;
  }
  void CreateCamDlg() override {}
  void DestroyCamDlg() override {}
  void SetKeyPageWindow(KeyPage, QWidget*) override {}

  // The posts so far, in order.
  std::vector<Posted> Messages() const {
    std::lock_guard<std::mutex> guard(m_postLock);
    return m_posted;
  }
  // How often the message was posted with the wParam.
  int CountPosts(UINT message, uint64_t wParam) const {
    std::lock_guard<std::mutex> guard(m_postLock);
    int count = 0;
    for (const Posted& p : m_posted) count += p.message == message && p.wParam == wParam;
    return count;
  }

 private:
  mutable std::mutex m_postLock;
  std::vector<Posted> m_posted;
};

}  // namespace testing_support
