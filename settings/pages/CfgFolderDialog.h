// The folder browser of the recording page: a folder chooser (Qt's own, not the desktop's, so
// the page can watch it) whose current-folder hook shows the folder with the free space of its
// disc and accepts only folders on a local or network disc with more than 50 MB free.
//
// GUI thread only.
#pragma once

#include <QFileDialog>
#include <functional>
#include <string>

#include "platform/core/Types.h"

class QLabel;

class CCfgFolderDialog : public QFileDialog {
 public:
  // How the dialog learns about a folder's disc; tests give their own.
  struct DriveProbe {
    std::function<int(const std::string&)> kind;
    std::function<DWORD(const std::string&)> freeMB;
  };
  static constexpr DWORD MIN_FREE_MB = 50;

  CCfgFolderDialog(QWidget* parent, const std::string& title, const std::string& startFolder);

  static void SetDriveProbe(DriveProbe probe);
  // The current-folder hook: status text and whether the folder can be taken.
  void OnCurrentChanged(const QString& path);
  // A path longer than 33 characters loses leading folder names for ".../".
  static std::string ShortenPath(const std::string& path);

  std::string StatusText() const;
  bool IsAcceptable() const { return m_bAcceptable; }
  void accept() override;

 private:
  QLabel* m_pStatus;
  bool m_bAcceptable = false;
};
