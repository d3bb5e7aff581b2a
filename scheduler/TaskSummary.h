// The job list: the planned recordings and guide updates (wake-up jobs are never shown), where
// the user deletes a job or changes it in the job dialog. A job whose last run was missed says
// so in its first column; a job file that cannot be read is listed as unreadable with its path,
// and such jobs, like a missed one-time job, can only be deleted. It works on a job list of its own,
// loaded when it opens; nothing reaches the store before OK, which writes everything in one
// commit (a failed commit keeps the dialog open, and OK tries again).
//
// The texts of a job's properties are static functions here; the overlap dialog shows them
// too.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <ctime>
#include <string>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"
#include "scheduler/TaskScheduler.h"

class CProgramServices;
class CColorListCtrl;
class QLabel;
class QPushButton;

class CTaskSummary : public QDialog {
 public:
  // Loads the jobs and fills the list.
  // The services give the channel tree for the channel names; they must outlive the dialog.
  explicit CTaskSummary(CProgramServices& services, QWidget* parent = nullptr);

  // Runs the dialog modally (through the prompt module, which tests answer): 1 after OK, 2
  // after cancel.
  int DoModal();

  // Fills one row: insert makes a new row at `row`, otherwise the row is rewritten.
  void AddUpdateItemToList(CTaskItem* item, BOOL insert, int row);
  // The buttons. Change and Delete act on the one selected row, and do nothing without one.
  void OnOK();
  void OnCancel();
  void OnChange();
  void OnDelete();
  // The selected row when exactly one is selected, else -1.
  int GetSelectedRow() const;
  // Escape, the close box and cancel: the layout is kept, nothing is written.
  void reject() override;

  CColorListCtrl* List() const { return m_pList; }
  CTaskScheduler& Jobs() { return m_jobs; }
  const platform::ControlTable& Controls() const { return m_controls; }

  // --- Texts of a job's properties ---
  // Weekday number Sunday 1 ... Saturday 7 → its name; anything else a blank.
  static std::string GetWeekdayName(int weekday);
  // The short names of the set days, Monday first, each followed by ", ".
  static std::string GetWeekdayList(WORD weekdays);
  // The after-action 0..4; anything else an empty text.
  static std::string GetTimerOptionText(int timerOption);
  // "PCI2_%i", "PCI3_%i", "USB2_%i" by device type; "Unknow" (traced) for others.
  static std::string GenerateDeviceKey(int deviceType, int deviceIndex);
  // The trigger text: daily all days, weekly the job's days, once the day of `time`. The days
  // shown are written into `weekdays`.
  static std::string GetTrigger(int triggerType, WORD& weekdays, std::time_t time);
  // The device name of a device code's first device; "?" (traced) when it cannot be read.
  static std::string GetDeviceName(const std::string& deviceCode);
  // The name of the channel tree's item with the key; empty when there is none.
  static std::string GetChannelName(CProgramServices& services, const std::string& serviceKey);
  // "%d.%m.%Y - %H:%M"-like texts of local times.
  static std::string FormatTime(std::time_t time, const char* format);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FillList();
  void AddUnreadableRow(CTaskItem* item, BOOL insert, int row);
  bool IsUnrunnable(const CTaskItem* item) const;
  void SortRows();
  void SaveLayout();

  CProgramServices& m_services;
  CTaskScheduler m_jobs;
  CColorListCtrl* m_pList = nullptr;
  QLabel* m_pWakeNote = nullptr;
  QPushButton* m_pOk = nullptr;
  QPushButton* m_pCancel = nullptr;
  QPushButton* m_pChange = nullptr;
  QPushButton* m_pDelete = nullptr;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
};
