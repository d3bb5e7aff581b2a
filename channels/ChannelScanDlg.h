// The digital channel scan dialog (CDigitalSearch): the transponder fields and list of the
// receiver's satellite or region file, the options, the signal bars, the progress and the
// results. The scan itself is CChannelScan, stepped by the dialog's own thread every 100 ms; the
// thread never touches a widget: the engine's reports are posted to the dialog, which merges the
// services of each transponder into the channel tree on the GUI thread.
//
// "Delete all old items" deletes the digital channels when a scan starts. Every way out of the
// dialog saves the channel list (the document's SaveModified) and rebuilds the visible tree.
//
// GUI thread only (but for the engine's thread, see ChannelScan.h).
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "channels/ChannelScan.h"
#include "foundation/WorkerThread.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class CDigitalItem;
class CGradientProgressCtrl;
class CProgramListApp;
class CProgramServices;
class CTreeItem;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CDigitalSearch : public QDialog, private IScanSink {
 public:
  struct Options {
    // The folder of the transponder files; empty: the installed folder of the network type.
    std::string transponderFolder;
    // The collector; null: the SI client CProgramListApp, made for the dialog's lifetime.
    std::unique_ptr<IScanCollector> collector;
    // FALSE: no thread; the caller steps Engine() itself.
    BOOL thread = TRUE;
  };

  CDigitalSearch(CProgramServices& services, CTreeItem* item, QWidget* parent);
  CDigitalSearch(CProgramServices& services, CTreeItem* item, QWidget* parent, Options options);
  // Stops the thread before anything else goes.
  ~CDigitalSearch() override;

  // Sets up and runs the dialog; the list is saved and the visible tree rebuilt afterwards.
  int DoModal();
  // FALSE without a digital or network graph in the current slot (the dialog then stays
  // without set-up and scanning does nothing).
  BOOL OnInitDialog();
  void OnBnClickedScan();
  void OnBnClickedEnterDvb();  // tunes the fields' transponder once
  void AddToList();            // the shown results into the tree
  void OnExit();
  void OnAllFrequencies();
  void OnSelectTransponder(int index);
  void OnSelectLnb(int index);
  void OnSelectResult(int index);

  CChannelScan& Engine() { return *m_engine; }
  // Between the press of Scan and the engine's reported end.
  BOOL IsScanning() const { return m_bBusy ? TRUE : FALSE; }
  const platform::ControlTable& Controls() const { return m_controls; }
  DWORD NetworkType() const { return m_nNetworkType; }
  int TransponderCount() const { return int(m_transponders.size()); }
  // The tuning block the fields give (without the DVB-T offset).
  DVBParam FieldsBlock() const;
  const std::vector<ScanRate>& ChosenRates() const { return m_rates; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class ScanThread;
  class GraphTuner;

  void BuildControls();
  void SetStartValues();
  void FillLnbs();
  void LoadTransponderList();
  void LoadChosenRates();
  std::string TransponderFilePath() const;
  void UpdateControlStates();
  void SetScanning(bool scanning);
  void ClearResults();
  ScanJob MakeJob() const;
  DVBParam EntryBlock(const DVBParam& entry) const;
  void ApplyBlockToFields(const DVBParam& block);
  void SaveAndRefresh();

  // IScanSink, on the scan thread: each posts to the dialog.
  void OnSignal(LONG strength, LONG quality, BOOL locked) override;
  void OnStatus(int servicesFound, BOOL pleaseWait) override;
  void OnProgress(int percent) override;
  void OnDetails(int line, const std::string& text) override;
  void OnServices(std::shared_ptr<ScanRecords> records, const DVBParam& block) override;
  void OnFinished(BOOL complete) override;
  void ShowServices(const std::shared_ptr<ScanRecords>& records, const DVBParam& block);
  void ShowFinished();

  CProgramServices& m_services;
  CTreeItem* m_pItem;
  std::string m_strFolder;
  BOOL m_bThread;
  std::unique_ptr<CProgramListApp> m_pProgramList;
  std::unique_ptr<IScanCollector> m_pCollector;
  std::unique_ptr<GraphTuner> m_pTuner;
  std::unique_ptr<CChannelScan> m_engine;
  std::unique_ptr<ScanThread> m_pThread;

  DWORD m_nNetworkType = 0;
  bool m_bInitialised = false;
  bool m_bSetUp = false;
  bool m_bRunning = false;  // between the two presses of Scan
  bool m_bBusy = false;     // from the start to the engine's reported end: no closing
  bool m_bSaved = false;
  int m_nOffsetPass = -1;
  bool m_bHasT2 = false;  // the receiver tunes DVB-T2
  WORD m_nFileNumber = 0;
  std::vector<DVBParam> m_transponders;
  std::vector<ScanRate> m_rates;
  // The shown results and the block they were tuned with.
  std::shared_ptr<ScanRecords> m_results;
  DVBParam m_resultBlock{};

  QComboBox* m_pLnb = nullptr;
  QComboBox* m_pFrequency = nullptr;
  QLineEdit* m_pSymbolRate = nullptr;
  QComboBox* m_pModulation = nullptr;
  QComboBox* m_pInversion = nullptr;
  QComboBox* m_pPolarisation = nullptr;
  QComboBox* m_pBandwidth = nullptr;
  QLineEdit* m_pLnbSwitch = nullptr;
  QLineEdit* m_pLofHigh = nullptr;
  QLineEdit* m_pLofLow = nullptr;
  QPushButton* m_pScan = nullptr;
  QPushButton* m_pExit = nullptr;
  QPushButton* m_pAdd = nullptr;
  QCheckBox* m_pAll = nullptr;
  QCheckBox* m_pDeleteOld = nullptr;
  QCheckBox* m_pFast = nullptr;
  QCheckBox* m_pOffset = nullptr;
  QComboBox* m_pResults = nullptr;
  QLineEdit* m_pPids[5] = {};  // video, audio, AC-3, teletext, data
  QLineEdit* m_pProvider = nullptr;
  QLineEdit* m_pBouquet = nullptr;
  QCheckBox* m_pKinds[4] = {};  // TV, radio, data, CA
  CGradientProgressCtrl* m_pStrength = nullptr;
  CGradientProgressCtrl* m_pQuality = nullptr;
  QProgressBar* m_pLock = nullptr;
  QProgressBar* m_pProgress = nullptr;
  QLabel* m_pStatus = nullptr;
  QLabel* m_pDetails[2] = {};
  QGroupBox* m_pDetailsGroup = nullptr;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
};
