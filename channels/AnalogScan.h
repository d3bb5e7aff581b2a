// The analog channel scan dialog (CAnalogSearch): tunes the analog graph of the current slot
// through one channel or the tuner's whole range and notes the channels with a signal; OK puts
// them under the analog root. The tuning runs in the dialog's own thread, which posts every
// change of the controls to the dialog and tunes the graph found at start (held by a shared
// handle, reached under the slot lock, and never once the slot holds another graph).
//
// Cancel during a run stops it after the current channel and closes the dialog when the thread
// reports its end; the dialog's destruction stops the thread and waits for it.
//
// GUI thread only (but for the thread).
#pragma once

#include <QDialog>
#include <atomic>
#include <memory>
#include <vector>

#include "channels/AnalogItem.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class CProgramServices;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CAnalogSearch : public QDialog {
 public:
  enum StopRequest : int { STOP_NONE = 0, STOP_RUN = 1, STOP_AND_CANCEL = 2 };

  // The scan's working item tunes through the services.
  CAnalogSearch(CProgramServices& services, CAnalogItem* item, QWidget* parent);
  ~CAnalogSearch() override;

  int DoModal();
  // FALSE without an analog graph in the current slot (no set-up; Tune does nothing).
  BOOL OnInitDialog();
  // The Tune button: starts a run, or asks a running one to stop.
  void OnBnClickedEnterChannel();
  // A spin step (+1 / -1): the channel moves and is tuned.
  void OnSpin(int delta);
  void OnAllChannels();
  void OnDeleteOld();
  void accept() override;
  void reject() override;

  BOOL IsScanning() const;
  const std::vector<int>& FoundChannels() const { return m_found; }
  int Lowest() const { return m_nLowest; }
  int Highest() const { return m_nHighest; }
  int Channel() const;
  void SetChannel(int channel);
  const platform::ControlTable& Controls() const { return m_controls; }

 private:
  class Target;
  class TuneThread;

  void BuildControls();
  void UpdateControlStates();
  void RunStarted(int last);
  void RunEnded(std::vector<int> found);

  CProgramServices& m_services;
  CAnalogItem m_WorkItem;
  CAnalogItem* m_pItem;
  std::shared_ptr<Target> m_pTarget;
  std::unique_ptr<TuneThread> m_pThread;
  std::atomic<int> m_nStopRequest{STOP_NONE};
  int m_nInput = CAnalogItem::INPUT_CABLE;
  int m_nLowest = 0;
  int m_nHighest = 999;
  bool m_bAllChannels = true;
  bool m_bDeleteOld = false;
  bool m_bInitialised = false;
  std::vector<int> m_found;
  std::string m_strResult;

  QLineEdit* m_pChannel = nullptr;
  QWidget* m_pSpin = nullptr;
  QLabel* m_pChannelLabel = nullptr;
  QPushButton* m_pTune = nullptr;
  QCheckBox* m_pAll = nullptr;
  QCheckBox* m_pDeleteOld = nullptr;
  QLabel* m_pResult = nullptr;
  QProgressBar* m_pProgress = nullptr;
  QPushButton* m_pOk = nullptr;
  QPushButton* m_pCancel = nullptr;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
};
