/*
 * Builds the recording page largely from a table of four folder rows and an array of three picture
 * modes, then loads it from glbSettings in OnInitDialog. The row number ties everything together:
 * it indexes kFolders, m_strFolders and the browse handlers. BrowseFolder changes a path and
 * ShowFolder redraws it with its free space. The choices stay in the members; nothing here writes
 * them back to the settings.
 */
#include "settings/pages/CfgRecordOptionsDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdio>

#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/pages/CfgFolderDialog.h"
#include "foundation/ui/CfgPrompt.h"
#include "settings/pages/DriveKind.h"

namespace {

// One row of the page. A `free` of 0 means the row has no free-space label, and `setting` is a
// pointer to member, so a single loop can read each path.
struct FolderRow {
  UINT label, edit, button, free;
  const char* text;
  std::string CBDASettings::*setting;
  bool internal;  // shown only with the internal switch
};

// The order must match the Folder enum, whose values index this table and m_strFolders.
const FolderRow kFolders[] = {
    {IDC_CFG_VIDEO_LABEL, IDC_CFG_VIDEO_DIR, IDC_CFG_VIDEO_BROWSE, IDC_CFG_VIDEO_FREE,
     "Verzeichnis Video", &CBDASettings::Video, false},
    {IDC_CFG_AUDIO_LABEL, IDC_CFG_AUDIO_DIR, IDC_CFG_AUDIO_BROWSE, IDC_CFG_AUDIO_FREE,
     "Verzeichnis Audio", &CBDASettings::Audio, false},
    {IDC_CFG_PICTURE_LABEL, IDC_CFG_PICTURE_DIR, IDC_CFG_PICTURE_BROWSE, 0, "Verzeichnis Picture",
     &CBDASettings::Picture, true},
    {IDC_CFG_PLAYLIST_LABEL, IDC_CFG_PLAYLIST_DIR, IDC_CFG_PLAYLIST_BROWSE, 0,
     "Verzeichnis Playlisten", &CBDASettings::Playlist, true},
};

// The position is the stored TVPicShowMode value and also the index into m_modes, so both arrays
// must keep the same order.
const UINT kModeIds[] = {IDC_CFG_TVPIC_ON, IDC_CFG_TVPIC_OFF, IDC_CFG_TVPIC_H264};
const char* const kModeTexts[] = {"immer an", "bei Aufnahme immer aus", "bei H.264 Aufnahme aus"};

}  // namespace

CCfgRecordOptionsDlg::CCfgRecordOptionsDlg(QWidget* parent)
    : CCfgPage(IDD_CFG_RECORD_DLG, parent) {
  auto* frame = new QGroupBox(this);
  auto* grid = new QGridLayout(frame);
  auto* modes = new QGroupBox("TV -Bild / Ton", frame);
  auto* modeLayout = new QVBoxLayout(modes);
  for (int mode = 0; mode < 3; ++mode) {
    m_modes[size_t(mode)] = new QRadioButton(kModeTexts[mode], modes);
    modeLayout->addWidget(m_modes[size_t(mode)]);
    m_controls.Add(kModeIds[mode], m_modes[size_t(mode)]);
    connect(m_modes[size_t(mode)], &QRadioButton::clicked, this,
            [this, mode] { m_nTVPicShowMode = mode; });
  }
  grid->addWidget(modes, 0, 0, 1, 3);
  auto* formatLabel = new QLabel("Format für TV-Aufnahme", frame);
  m_pFormat = new QComboBox(frame);
  grid->addWidget(formatLabel, 1, 0);
  grid->addWidget(m_pFormat, 1, 1, 1, 2);
  formatLabel->hide();
  auto* splitLabel = new QLabel("Dateigröße", frame);
  m_pSplit = new QLineEdit(frame);
  m_pSplit->setValidator(new QIntValidator(m_pSplit));
  splitLabel->hide();
  // Hidden here, but the edit still carries the stored size, which GetSplitSizeText returns.
  m_pSplit->hide();
  grid->addWidget(splitLabel, 2, 0);
  grid->addWidget(m_pSplit, 2, 1);
  int row = 3;
  for (int i = 0; i < 4; ++i) {
    const FolderRow& r = kFolders[i];
    auto* label = new QLabel(r.text, frame);
    auto* edit = new QLineEdit(frame);
    edit->setEnabled(false);
    auto* browse = new QPushButton("Verzeichnis", frame);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    // The row advances here and once more for a free-space label, which sits below its edit. Video
    // takes rows 3 and 4, audio 5 and 6, picture 7 and playlists 8, leaving row 9 to stretch.
    grid->addWidget(browse, row++, 2);
    m_controls.Add(r.label, label);
    m_controls.Add(r.edit, edit);
    m_controls.Add(r.button, browse);
    if (r.free) {
      auto* free = new QLabel(frame);
      grid->addWidget(free, row++, 1);
      m_controls.Add(r.free, free);
    }
    // Internal rows are created and registered like the others but start hidden; OnInitDialog
    // shows them when the internal switch is set.
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(edit),
                       static_cast<QWidget*>(browse)})
      w->setVisible(!r.internal);
    connect(browse, &QPushButton::clicked, this, [this, i] { BrowseFolder(i); });
  }
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  (new QVBoxLayout(this))->addWidget(frame);
  m_controls.Add(IDC_CFG_RECORD_FRAME, frame);
  m_controls.Add(IDC_CFG_TVPIC_GROUP, modes);
  m_controls.Add(IDC_CFG_FORMAT_LABEL, formatLabel);
  m_controls.Add(IDC_CFG_FORMAT, m_pFormat);
  m_controls.Add(IDC_CFG_SPLIT_LABEL, splitLabel);
  m_controls.Add(IDC_CFG_SPLIT, m_pSplit);
  // The activated signal comes only from a user's choice, so filling the list does not set the
  // member and OnInitDialog has to do it.
  connect(m_pFormat, &QComboBox::activated, this,
          [this] { m_nRecordFormat = SelectedData(m_pFormat, m_nRecordFormat); });
}

BOOL CCfgRecordOptionsDlg::OnInitDialog() {
  Localize("DLG_IDD_CFG_RECORD_DLG");
  m_nSplitSize = glbSettings ? int(glbSettings->SplitSizeMB) : 0;
  m_pSplit->setText(QString::number(m_nSplitSize));
  m_pFormat->clear();
  m_pFormat->addItem("MPG  (PS Audio/Video)", 0);
  m_pFormat->addItem("TS  (TransportStream)", 1);
  if (SelectByData(m_pFormat, glbSettings ? int(glbSettings->RecordFormat) : 0) < 0)
    m_pFormat->setCurrentIndex(0);
  m_nRecordFormat = SelectedData(m_pFormat, 0);
  const int mode = glbSettings ? int(glbSettings->TVPicShowMode) : 0;
  // Anything but 1 or 2 becomes 0, which keeps the index below within the three buttons. The
  // member is set directly because setChecked does not emit clicked.
  m_nTVPicShowMode = mode == 1 || mode == 2 ? mode : 0;
  m_modes[size_t(m_nTVPicShowMode)]->setChecked(true);
  const bool internal = glbSettings && glbSettings->Visible != 0;
  for (int i = 0; i < 4; ++i) {
    m_strFolders[size_t(i)] = glbSettings ? glbSettings->*kFolders[i].setting : std::string();
    if (kFolders[i].internal && internal)
      for (UINT id : {kFolders[i].label, kFolders[i].edit, kFolders[i].button}) Control(id)->show();
    ShowFolder(i);
  }
  return TRUE;
}

// The unit changes above 1000 although the division is by 1024: 1000 gives "(1000 MB ", 1001 gives
// "(0.98 GB " and 1536 gives "(1.50 GB ". The translated text and the closing bracket follow.
std::string CCfgRecordOptionsDlg::FreeSpaceText(DWORD freeMB) {
  const std::string unit = glbLangMaster.LocalizeString("IDS_FREE_DISCMEM");
  char text[64];
  if (freeMB <= 1000)
    std::snprintf(text, sizeof text, "(%u MB ", freeMB);
  else
    std::snprintf(text, sizeof text, "(%.02f GB ", freeMB / 1024.0);
  return text + unit + ")";
}

void CCfgRecordOptionsDlg::ShowFolder(int folder) {
  const FolderRow& r = kFolders[folder];
  if (auto* edit = qobject_cast<QLineEdit*>(Control(r.edit)))
    edit->setText(QString::fromStdString(m_strFolders[size_t(folder)]));
  // The free space is queried again on each call, so it follows the folder just chosen. Rows with
  // a `free` of 0 registered no label.
  if (auto* free = qobject_cast<QLabel*>(Control(r.free)))
    free->setText(QString::fromStdString(
        FreeSpaceText(GetFreeDiskSpaceMB(m_strFolders[size_t(folder)]))));
}

void CCfgRecordOptionsDlg::BrowseFolder(int folder) {
  std::string start = m_strFolders[size_t(folder)];
  // The stored form ends in a slash, which is dropped for the dialog: "/rec/video/" becomes
  // "/rec/video". The length check keeps the root "/" intact.
  if (start.size() > 1 && start.back() == '/') start.pop_back();
  CCfgFolderDialog dialog(this, glbLangMaster.LocalizeString("IDS_REC_FOLDER"), start);
  if (CfgRunDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  std::string chosen = dialog.selectedFiles().front().toStdString();
  if (chosen.empty()) return;
  // Either separator counts as an ending, so none is doubled; "/rec/tv" is stored as "/rec/tv/".
  if (chosen.back() != '/' && chosen.back() != '\\') chosen += '/';
  m_strFolders[size_t(folder)] = chosen;
  ShowFolder(folder);
}

std::string CCfgRecordOptionsDlg::GetSplitSizeText() const { return m_pSplit->text().toStdString(); }
