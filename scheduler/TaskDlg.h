// The job dialog: plans a recording or a guide update, or changes a planned one.
//
// Mode 0 (new jobs): "Add" checks the job against the dialog's own job list (loaded from the
// store when it opens) and appends it; "Accept && Close" writes the list (a failed write keeps
// the dialog open for another try). Without an item the dialog starts at now on the channel
// tree's selected channel; an item from the guide gives date, time, duration, channel and the
// title the file is named after.
// Mode 1 (change a job): "Change && Close" checks the changed item and hands it back to the
// caller, who writes it; nothing is written here.
//
// The dialog ends with QDialog::Accepted only through those two close buttons.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"
#include "scheduler/TaskScheduler.h"

class CProgramServices;
class CComboBoxSuper;
class CWinXPButton;
class ITreeItem;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

class CTaskDlg : public QDialog {
 public:
  enum Mode : int { MODE_NEW = 0, MODE_CHANGE = 1 };
  // The channel filters, in the order of their settings.
  enum Filter : int {
    FILTER_TV, FILTER_RADIO, FILTER_HEART, FILTER_KEY, FILTER_ANALOG, FILTER_NETWORK,
    FILTER_LNB1, FILTER_LNB2, FILTER_LNB3, FILTER_LNB4, FILTER_COUNT
  };

  // `item` may be null in mode 0; in mode 1 it receives the changed job. `checkList`, for
  // mode 1: the caller's list, which the changed job is checked against instead of a list
  // loaded from the store (the job list passes its own, with the user's changes). The item
  // and the list must outlive the dialog.
  // The services give the channel tree; they must outlive the dialog.
  CTaskDlg(CProgramServices& services, QWidget* parent, int mode, CTaskItem* item,
           const CTaskScheduler* checkList = nullptr);

  // Runs the dialog modally (through the prompt module, which tests answer): 1 when it ended
  // with "Change && Close" or "Accept && Close", else 2.
  int DoModal();

  // Reads the controls into the item and checks it: 1 accepted, 0 refused (with a beep or a
  // message; the controls keep their values).
  BOOL AcceptTask(CTaskItem* item);

  // The buttons and notifications.
  void OnAdd();
  void OnChangeAndClose();
  void OnAcceptAndClose();
  void OnBrowse();
  void OnFilter(int filter);
  void OnRecurrenceChanged();
  void OnChangeOffsets();
  // Date, start time, channel or record format changed: the file is named again.
  void OnNameSourceChanged();

  // The file name: `text` when not empty; else the default name, or with keepUserName the
  // file field's name with its extension made the default's. The record format follows the
  // name's extension.
  void SetFileName(BOOL keepUserName, const std::string& text);
  // The default name of the selected channel at the date and start time shown: a dated name
  // in the record folder, or with a title "<folder><channel>/<title><extension>". Empty (with
  // a beep) without a selected channel.
  std::string DefaultFileName(const std::string& title);
  // The days of the weekday boxes.
  WORD GetWeekdayMask() const;
  // The item of the selected channel entry, or null.
  ITreeItem* SelectedChannel() const;
  int PseudoEntries() const { return m_nPseudoEntries; }
  int GetFilter(int filter) const { return m_filters[size_t(filter)]; }

  CTaskScheduler& Jobs() { return m_jobs; }
  const platform::ControlTable& Controls() const { return m_controls; }
  const platform::ToolTipControl& ToolTips() const { return m_toolTips; }

 private:
  void BuildControls();
  QWidget* BuildTimeGroup();
  QWidget* BuildRecordGroup();
  QWidget* BuildOffsetGroup();
  QWidget* BuildAccountGroup();
  QWidget* BuildButtons();
  QWidget* BuildFilterBar();
  void OnInitDialog();
  void FillChannelList();
  void SelectChannelByKey(const std::string& key);
  void FillFromItem();
  void ShowFilterState();
  void ShowWeekdaysForRecurrence();
  void ShowWeekdaysOfJob(int triggerType, WORD weekdays);
  void SelectByData(QComboBox* combo, int value);
  const CTaskScheduler& CheckList() const { return m_pCheckList ? *m_pCheckList : m_jobs; }

  CProgramServices& m_services;
  int m_nMode;
  CTaskItem* m_pItem;
  const CTaskScheduler* m_pCheckList;
  CTaskScheduler m_jobs;
  std::array<int, FILTER_COUNT> m_filters{};
  int m_nPseudoEntries = 0;
  bool m_bFilling = false;  // the controls are being set: no notifications

  QDateEdit* m_pDate = nullptr;
  QTimeEdit* m_pStart = nullptr;
  QTimeEdit* m_pEnd = nullptr;
  CComboBoxSuper* m_pChannel = nullptr;
  QComboBox* m_pRecurrence = nullptr;
  std::array<QCheckBox*, 7> m_pDays{};  // Monday first
  QLineEdit* m_pFile = nullptr;
  QLabel* m_pFileLabel = nullptr;
  QComboBox* m_pFormat = nullptr;
  QComboBox* m_pFileOption = nullptr;
  QComboBox* m_pAfter = nullptr;
  QCheckBox* m_pChangeOffsets = nullptr;
  QSpinBox* m_pLead = nullptr;
  QSpinBox* m_pFollow = nullptr;
  QLabel* m_pLeadLabel = nullptr;
  QLabel* m_pFollowLabel = nullptr;
  QLineEdit* m_pAccount = nullptr;
  QLineEdit* m_pPassword = nullptr;
  QCheckBox* m_pSavePassword = nullptr;
  QPushButton* m_pAdd = nullptr;
  QPushButton* m_pChangeClose = nullptr;
  QPushButton* m_pAcceptClose = nullptr;
  std::array<CWinXPButton*, FILTER_COUNT> m_pFilterButtons{};
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
};
