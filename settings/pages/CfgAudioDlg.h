// The audio page: mixer line, AC-3 handling, and the WinLIRC host and port (controls kept
// hidden, their values still carried). Its OK step stores the values. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "settings/pages/CfgPage.h"

class CProgramServices;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CCfgAudioDlg : public CCfgPage {
 public:
  struct AdapterEntry {
    std::string address;
    std::string name;
  };

  explicit CCfgAudioDlg(CProgramServices& services, QWidget* parent = nullptr);
  BOOL OnInitDialog();
  // OK step.
  void ApplyAudio();

  // The fixed entries ("Default" 0.0.0.0, "LocalHost" 127.0.0.1), then one per IPv4 address of
  // the machine's interfaces. FALSE when the interfaces cannot be listed (the fixed ones stay).
  BOOL ReadAdapters();
  void OnBnClickedDefault();
  void OnBnClickedConfigureAc3();

  QComboBox* HostList() const { return m_pHost; }
  QLineEdit* PortEdit() const { return m_pPort; }

  int m_bUseMixerLine = 0;
  int m_bRenderDolby = 0;
  int m_bRecordDolby = 0;
  int m_nAudioChannels = 0;
  std::vector<AdapterEntry> m_arrAdapters;

 private:
  CProgramServices& m_services;  // the live objects (current graph, tree, main window)
  void FillHostList();

  QCheckBox* m_pMixer;
  QCheckBox* m_pRenderAc3;
  QCheckBox* m_pRecordAc3;
  QPushButton* m_pConfigureAc3;
  QComboBox* m_pHost;
  QLineEdit* m_pPort;
};
