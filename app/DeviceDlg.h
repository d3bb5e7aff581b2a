// The receiver selection at start: which receiver (and which optional second one, for picture
// in picture on the same network) this instance uses. It lists every receiver the driver can
// open plus the entry without hardware, greys out those another instance holds, records the
// choice in the settings' receiver list, fills unset codec choices, and writes a desktop
// launcher whose argument names the chosen receivers. Started with a device code (a launcher
// or a scheduled job), it selects those receivers and confirms at once; for a scheduled job on
// a USB receiver it first waits until the receiver can be opened (CDeviceProgressDlg).
//
// On the virtual receivers, a receivers.ini that cannot be read is named above the lists with
// its first problem, and a button puts the default receivers in its place (the damaged file is
// kept under a name of its own) and lists them.
//
// The network row (a server list for network receivers) stays hidden: no search for servers
// ever runs, so the server address passes through unchanged.
//
// GUI thread only.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"

class CCmdLineParams;
class CComboBoxSuper;
class CParamDevice;
class CTelvanaApp;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CDeviceDlg : public QDialog {
 public:
  // app: asked for the command line.
  explicit CDeviceDlg(CTelvanaApp* app);
  ~CDeviceDlg() override;

  // Sets the dialog up and, unless that already decided, shows it modally. CFG_IDOK when the
  // chosen receivers were recorded, CFG_IDCANCEL after "Exit" or a failed wait for the USB
  // receiver.
  int DoModal();
  // The set-up; 0 when the dialog is to show, else the result it already has.
  int OnInitDialog();

  BOOL SelectDevice(int category, int index, CComboBoxSuper* combo);
  BOOL SelectDevices(CCmdLineParams& params);
  void FillDeviceCombo(CComboBoxSuper* target);
  void UpdateButtons(CComboBoxSuper* combo);
  // Hex text: the number of chosen receivers, then category and index of each; FALSE when none
  // is chosen. The entry without hardware is written as category 0, index 0.
  BOOL BuildDeviceCode(std::string& code) const;
  // The desktop folder with a trailing "/"; FALSE (traced) when it is unknown.
  static BOOL GetDesktopDirectory(std::string& folder);
  void OnCreateShortcut();
  void OnShowShortcutPanel();
  void OnHideShortcutPanel();
  void OnOK();
  void OnExit();
  // Fills the codec choices that are still 0 from what is installed, for the record.
  static void SetCodecDefaults(const CParamDevice& device);

  CComboBoxSuper* FirstCombo() const { return m_pFirst; }
  CComboBoxSuper* SecondCombo() const { return m_pSecond; }
  CComboBoxSuper* MasterCombo() const { return m_pMaster; }
  platform::ControlTable& Controls() { return m_controls; }
  QPushButton* OkButton() const { return m_pOk; }
  // The unreadable-file note and its button (hidden while the file is fine).
  QLabel* FileNote() const { return m_pFileNote; }
  QPushButton* UseDefaultButton() const { return m_pUseDefault; }
  void OnUseDefaultReceivers();
  BOOL IsShortcutPanelShown() const;

 protected:
  // Only OK and "Exit" end the dialog: the close box and Escape beep.
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ClearDeviceCombo();
  // Shows or hides the note on the receivers file.
  void ShowReceiversFileNote();
  // The note, then every receiver in the lists, the first chosen.
  void ListReceivers();
  void FillMasterList();
  void OnRadioFirst();
  void OnRadioSecond();
  void AddSelectedDevice(CComboBoxSuper* combo);
  static CParamDevice* Record(const CComboBoxSuper* combo, int entry);
  CComboBoxSuper* OtherCombo(const CComboBoxSuper* combo) const;
  void Finish(int result);

  CTelvanaApp* m_pApp;
  platform::ControlTable m_controls;
  CComboBoxSuper* m_pFirst = nullptr;
  CComboBoxSuper* m_pSecond = nullptr;
  CComboBoxSuper* m_pMaster = nullptr;  // owns the records through m_records
  std::vector<std::unique_ptr<CParamDevice>> m_records;
  QRadioButton* m_pRadioFirst = nullptr;
  QRadioButton* m_pRadioSecond = nullptr;
  QLineEdit* m_pServerIP = nullptr;
  QGroupBox* m_pShortcutPanel = nullptr;
  QLineEdit* m_pShortcutName = nullptr;
  QPushButton* m_pCreateShortcut = nullptr;
  QPushButton* m_pOk = nullptr;
  QPushButton* m_pExit = nullptr;
  QPushButton* m_pShow = nullptr;
  QPushButton* m_pHide = nullptr;
  QLabel* m_pFileNote = nullptr;
  QPushButton* m_pUseDefault = nullptr;
  int m_nResult = 0;
};

// The wait before a scheduled start: first the start-up delay (StartUpDelayMS), then, for a
// USB receiver, up to 30 s until a USB receiver can be opened; the receivers are read again on
// every poll, so one plugged in meanwhile is found.
class CDeviceProgressDlg : public QDialog {
 public:
  static constexpr DWORD kDelayStepMs = 1000;
  static constexpr DWORD kUsbPollStepMs = 1500;
  static constexpr DWORD kUsbPollTotalMs = 30000;
  static constexpr int kTimerMs = 500;

  explicit CDeviceProgressDlg(BOOL isUSB);
  ~CDeviceProgressDlg() override;

  // Modal; CFG_IDOK to go on, CFG_IDCANCEL when no USB receiver could be opened.
  int DoModal();
  // Timer 11: one step of the delay and of the USB poll.
  void OnTimer();
  int GetProgress() const;
  BOOL IsPolling() const;
  // CFG_IDOK or CFG_IDCANCEL once the wait has ended, 0 while it runs.
  int GetResult() const;

  platform::ControlTable& Controls() { return m_controls; }

 protected:
  void reject() override {}

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  platform::ControlTable m_controls;
};
