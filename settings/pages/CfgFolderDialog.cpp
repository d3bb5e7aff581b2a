/*
 * Judges each folder the user moves to and closes on accept only if the last one judged passed.
 * The constructor and two Qt signals lead to OnCurrentChanged, which sets the status line,
 * m_bAcceptable and the accept buttons together. The drive functions come from one probe shared by
 * all dialogs.
 */
#include "settings/pages/CfgFolderDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "foundation/LangMaster.h"
#include "settings/BDASettings.h"
#include "settings/pages/DriveKind.h"

namespace {

constexpr size_t kShortLength = 33;

CCfgFolderDialog::DriveProbe& Probe() {
  static CCfgFolderDialog::DriveProbe probe{&GetDriveKind, &GetFreeDiskSpaceMB};
  return probe;
}

}  // namespace

CCfgFolderDialog::CCfgFolderDialog(QWidget* parent, const std::string& title,
                                   const std::string& startFolder)
    : QFileDialog(parent, QString::fromStdString(title)) {
  // The status label needs the grid of Qt's own dialog, so this comes before layout() is asked
  // for.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::ShowDirsOnly, true);
  setFileMode(QFileDialog::Directory);
  m_pStatus = new QLabel(this);
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(m_pStatus, grid->rowCount(), 0, 1, grid->columnCount());
  connect(this, &QFileDialog::currentChanged, this, &CCfgFolderDialog::OnCurrentChanged);
  connect(this, &QFileDialog::directoryEntered, this, &CCfgFolderDialog::OnCurrentChanged);
  setDirectory(QString::fromStdString(startFolder));
  // Judges the start folder at once, so the status and buttons are set before the user's first
  // move.
  OnCurrentChanged(QString::fromStdString(startFolder));
}

// An empty member falls back to the real function, so passing an empty probe restores the
// defaults.
void CCfgFolderDialog::SetDriveProbe(DriveProbe probe) {
  if (!probe.kind) probe.kind = &GetDriveKind;
  if (!probe.freeMB) probe.freeMB = &GetFreeDiskSpaceMB;
  Probe() = std::move(probe);
}

std::string CCfgFolderDialog::ShortenPath(const std::string& path) {
  if (path.size() <= kShortLength) return path;
  std::string text = path;
  const size_t start = text[0] == '/' ? 1 : 0;
  // Drops leading folders until 33 characters are left: "/home/user/videos/recordings/television"
  // (39) loses "home/" (34) and "user/" (29) and becomes "/.../videos/recordings/television". If
  // no further folder can be dropped, the name itself is cut to exactly 33. The prefix is added
  // after the loop, so a result can reach 37.
  while (text.size() > kShortLength) {
    const size_t slash = text.find('/', start);
    if (slash != std::string::npos && slash + 1 < text.size())
      text.erase(start, slash - start + 1);
    else
      text.replace(start, text.size() - 30, "...");
  }
  return text.insert(start, ".../");
}

void CCfgFolderDialog::OnCurrentChanged(const QString& path) {
  const std::string folder = path.toStdString();
  const int kind = folder.empty() ? DRIVE_UNKNOWN : Probe().kind(folder);
  if (kind == DRIVE_FIXED || kind == DRIVE_NETWORK) {
    const DWORD free = Probe().freeMB(folder);
    // Strictly greater: 50 MB is refused, 51 is taken.
    m_bAcceptable = free > MIN_FREE_MB;
    m_pStatus->setText(QString::fromStdString(ShortenPath(folder) + " (" + std::to_string(free) +
                                              " MB " +
                                              glbLangMaster.LocalizeString("IDS_FREE_DISCMEM") +
                                              ")"));
  } else {
    m_bAcceptable = false;
    m_pStatus->setText(path);
  }
  if (auto* box = findChild<QDialogButtonBox*>())
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) button->setEnabled(m_bAcceptable);
}

std::string CCfgFolderDialog::StatusText() const { return m_pStatus->text().toStdString(); }

void CCfgFolderDialog::accept() {
  // The dialog may re-enable its button on its own; the rule holds here too.
  if (m_bAcceptable) QFileDialog::accept();
}
