// The about box: the program's name, its version and its logo, with the texts of the chosen
// language. Shown modally from the main window.
#pragma once

#include <QDialog>

#include "platform/ui/ControlTable.h"

class QLabel;

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  // The version the build gives the program ("1.0").
  static const char* Version();

  platform::ControlTable& Controls() { return m_controls; }
  QLabel* NameLabel() const { return m_pName; }
  QLabel* VersionLabel() const { return m_pVersion; }
  QLabel* LogoLabel() const { return m_pLogo; }

 private:
  QLabel* m_pName;
  QLabel* m_pVersionText;
  QLabel* m_pVersion;
  QLabel* m_pLogo;
  platform::ControlTable m_controls;
};
