/*
 * Runs the settings dialog: it creates the pages that fit the devices and settings, and on OK
 * carries their values into glbSettings. exec calls OnInitDialog, which adds the network page
 * first and the others after it, choosing the start tab on the way. accept lets the network page
 * refuse before anything else is written, then applies the pages one by one and saves the encoder
 * settings. reject undoes what pages changed while the dialog was open.
 */
#include "settings/pages/CfgDlg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/pages/CfgAnalogDigitalDlg.h"
#include "settings/pages/CfgAudioDlg.h"
#include "settings/pages/CfgDDrawDlg.h"
#include "settings/pages/CfgDecoderDlg.h"
#include "settings/pages/CfgDiseqcDlg.h"
#include "settings/pages/CfgEpg.h"
#include "settings/pages/CfgGeneralDlg.h"
#include "settings/pages/CfgInfoDlg.h"
#include "settings/pages/CfgInternalDlg.h"
#include "settings/pages/CfgLayoutDlg.h"
#include "settings/pages/CfgRecordOptionsDlg.h"
#include "settings/pages/CfgRemoteDlg.h"
#include "settings/pages/CfgSelectRegionDlg.h"
#include "settings/pages/PageControls.h"
#include "settings/pages/XTabCtrl.h"

namespace {

constexpr int kMaxSplitSizeMB = 4096;

int NetworkType() { return glbSettings ? int(glbSettings->m_nNetworkType) : 0; }

// Takes the arguments by reference, so m_services is passed on and not copied. The parent goes
// last, as the page constructors expect, and owns the page from then on.
template <typename Page, typename... Args>
Page* MakePage(QWidget* parent, Args&... args) {
  auto* page = new Page(args..., parent);
  page->OnInitDialog();
  return page;
}

}  // namespace

CCfgDlg::CCfgDlg(CProgramServices& services, QWidget* parent)
    : QDialog(parent), m_services(services), m_controls(this) {
  setWindowTitle("Settings");
  m_pTabCtrl = new CXTabCtrl(this);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  QPushButton* apply = buttons->addButton("Apply", QDialogButtonBox::ApplyRole);
  QPushButton* help = buttons->addButton("Help", QDialogButtonBox::HelpRole);
  // Apply and Help are there as the dialog always had them; they change nothing.
  apply->setEnabled(false);
  help->setEnabled(false);
  ok->setDefault(true);
  // Connected to the overridden accept, so OK runs the page steps and can leave the dialog open.
  connect(ok, &QPushButton::clicked, this, &CCfgDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CCfgDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pTabCtrl);
  layout->addWidget(buttons);
  m_controls.Add(IDOK, ok);
  m_controls.Add(IDCANCEL, cancel);
  m_controls.Add(IDC_CFG_APPLY, apply);
  m_controls.Add(IDC_CFG_HELP, help);
  m_controls.Add(IDC_CFG_TAB, m_pTabCtrl);
  resize(860, 540);  // every tab caption fits
}

CCfgDlg::~CCfgDlg() = default;

BOOL CCfgDlg::OnInitDialog() {
  // A caller may set the dialog up before exec, which calls this again; the flag keeps the pages
  // from being created twice.
  if (m_bInitialized) return TRUE;
  m_bInitialized = true;
  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog("DLG_IDD_CFG_DLG", &m_controls, &m_toolTips);
  m_pTabCtrl->SetPagePosition(5, 30);
  QWidget* selected = nullptr;
  // The network page selects itself, and a later page whose template id equals m_nStartPageID
  // replaces it. That id must therefore be set before the pages are made.
  if (glbSettings && glbSettings->HasDigitalDevice()) CreateNetworkTypePage(selected);
  CreatePages(selected);
  if (selected) m_pTabCtrl->SelectTab(selected);
  return TRUE;
}

int CCfgDlg::exec() {
  OnInitDialog();
  return QDialog::exec();
}

void CCfgDlg::CreateNetworkTypePage(QWidget*& selected) {
  const int type = NetworkType();
  // Type 1 gets the DiSEqC page, 2 and 3 the region page. Any other type is logged and the dialog
  // opens without a network page.
  if (type < 1 || type > 3) {
    TraceMsg("Error: CCfgDlg::OnInitDialog()Unknow Netorktype!");
    return;
  }
  QWidget* page = nullptr;
  const char* key = nullptr;
  if (type == 1) {
    page = m_pDiseqcDlg = new CCfgDiseqcDlg(m_services, m_pTabCtrl);
    key = "IDS_CFG_DISEQC_DLG";
  } else {
    page = m_pRegionDlg = new CCfgSelectRegionDlg(m_pTabCtrl);
    key = "IDS_CFG_SELECT_REGION_DLG";
  }
  m_pTabCtrl->AddTab(page, glbLangMaster.LocalizeString(key));
  selected = page;
}

void CCfgDlg::AddPage(QWidget* page, const char* captionKey, bool startable,
                      QWidget*& selected) {
  // Keys starting with "IDS" are translated, while plain captions such as "Internal" are shown as
  // they are. The && stops at the end of a shorter string, so nothing is read past it.
  const bool translated = captionKey[0] == 'I' && captionKey[1] == 'D' && captionKey[2] == 'S';
  m_pTabCtrl->AddTab(page, translated ? glbLangMaster.LocalizeString(captionKey) : captionKey);
  auto* cfgPage = dynamic_cast<CCfgPage*>(page);
  // A page not derived from CCfgPage gives null in the cast and cannot be the start page.
  if (startable && cfgPage && cfgPage->GetTemplateId() == m_nStartPageID) selected = page;
}

// The order of the calls is the order of the tabs. Pages that depend on a device or setting are
// skipped when it is absent, which is why accept tests the page pointers.
void CCfgDlg::CreatePages(QWidget*& selected) {
  QWidget* tab = m_pTabCtrl;
  AddPage(m_pLayoutDlg = MakePage<CCfgLayoutDlg>(tab), "IDS_CFG_LAYOUT_DLG", true, selected);
  AddPage(m_pRecordDlg = MakePage<CCfgRecordOptionsDlg>(tab), "IDS_CFG_RECORD_DLG", true, selected);
  AddPage(m_pEpgDlg = MakePage<CCfgEpg>(tab, m_services), "IDS_CFG_EPG", true, selected);
  AddPage(m_pAudioDlg = MakePage<CCfgAudioDlg>(tab, m_services), "IDS_CFG_AUDIO", true, selected);
  AddPage(m_pDDrawDlg = MakePage<CCfgDDrawDlg>(tab, m_services), "IDS_CFG_DDRAW_DLG", true, selected);
  AddPage(m_pGeneralDlg = MakePage<CCfgGeneralDlg>(tab), "IDS_CFG_GENERAL", true, selected);
  if (glbSettings && glbSettings->HasAnalogDevice() == 1)
    AddPage(m_pAnalogDlg = MakePage<CCfgAnalogDigitalDlg>(tab), "IDS_CFG_ANALOG_DLG", true,
            selected);
  if (glbSettings && glbSettings->HasRemoteControl != 0) {
    // The remote and keyboard pages share one class and differ by mode. They take the dialog
    // itself as a further argument, so MakePage does not fit them.
    m_pRemoteDlg = new CCfgRemoteDlg(m_services, CCfgRemoteDlg::MODE_REMOTE, this, tab);
    m_pRemoteDlg->OnInitDialog();
    AddPage(m_pRemoteDlg, "IDS_CFG_REMOTE_DLG", true, selected);
  }
  m_pKeyboardDlg = new CCfgRemoteDlg(m_services, CCfgRemoteDlg::MODE_KEYBOARD, this, tab);
  m_pKeyboardDlg->OnInitDialog();
  AddPage(m_pKeyboardDlg, "IDS_CFG_KEYBOARD_DLG", true, selected);
  AddPage(m_pInfoDlg = MakePage<CCfgInfoDlg>(tab), "IDS_CFG_INFO_DLG", true, selected);
  if (glbSettings && glbSettings->Visible != 0) {
    AddPage(m_pInternalDlg = MakePage<CCfgInternalDlg>(tab, m_services), "Internal", false, selected);
    AddPage(m_pDecoderDlg = MakePage<CCfgDecoderDlg>(tab), "Decoder", false, selected);
  }
}

// FALSE comes only from ApplyLnbs, when the user declines a change or the rows clash; it keeps the
// dialog open. An unknown network type is logged but does not block OK.
BOOL CCfgDlg::ApplyNetworkTypePage() {
  if (!m_pDiseqcDlg && !m_pRegionDlg) return TRUE;
  const int type = NetworkType();
  if (type < 1 || type > 3) {
    TraceMsg("Error: CCfgDlg::OnOK()Unknow Netorktype!");
    return TRUE;
  }
  if (type == 1) return m_pDiseqcDlg ? m_pDiseqcDlg->ApplyLnbs() : TRUE;
  if (m_pRegionDlg) m_pRegionDlg->ApplyRegion();
  return TRUE;
}

void CCfgDlg::ApplyLayout() {
  CBDASettings& s = *glbSettings;
  const int language = m_pLayoutDlg->GetSelectedLanguage();
  // No selection in the language list falls back to language 1.
  glbLangMaster.SetCurLanguage(language < 0 ? 1 : language);
  s.SaveListAllways = m_pLayoutDlg->m_bSaveList;
  s.FontSize = m_pLayoutDlg->m_nFontSize;
  s.SetFontSize();
  s.LogTraces = m_pLayoutDlg->m_bLogFile;
  s.AutoPlayNextFile = m_pLayoutDlg->m_bAutoPlay;
  s.SetTimeOSD(m_pLayoutDlg->m_nTimeOSD);
  s.SetAlphaOSD(m_pLayoutDlg->m_nTransparency);
  // The comparison must come before the assignment below, or the change would never be noticed.
  if (m_pLayoutDlg->m_nSortOrder != s.SortList) m_bSortListChanged = 1;
  s.SortList = m_pLayoutDlg->m_nSortOrder;
  // Logging switched on raises the trace level to 6. Otherwise a stored TraceLevel of 1 or less
  // gives 1, and a higher one leaves glbTraceLevel as it is.
  if (s.LogTraces == 1)
    glbTraceLevel = 6;
  else if (s.TraceLevel <= 1)
    glbTraceLevel = 1;
  glbLogTraces = s.LogTraces;
}

void CCfgDlg::ApplyRecording() {
  CBDASettings& s = *glbSettings;
  std::string* folders[] = {&s.Video, &s.Audio, &s.Picture, &s.Playlist};
  for (size_t i = 0; i < 4; ++i)
    if (*folders[i] != m_pRecordDlg->m_strFolders[i]) m_bRecordPathChanged = 1;
  const long number = std::strtol(m_pRecordDlg->GetSplitSizeText().c_str(), nullptr, 10);
  // Keeps the low 16 bits, so the result lies between 0 and 65535. "700" stays 700; empty text
  // gives 0 and "-1" gives 65535, and both end at 4096 in the next line.
  const int split = int(static_cast<unsigned long>(number) & 0xFFFF);
  s.SplitSizeMB = split > kMaxSplitSizeMB || split <= 0 ? kMaxSplitSizeMB : split;
  s.TVPicShowMode = m_pRecordDlg->m_nTVPicShowMode;
  s.RecordFormat = m_pRecordDlg->m_nRecordFormat;
  for (size_t i = 0; i < 4; ++i) *folders[i] = m_pRecordDlg->m_strFolders[i];
}

void CCfgDlg::ApplyVideoAndAnalog() {
  CBDASettings& s = *glbSettings;
  if (m_pDDrawDlg) {
    s.VideoRender = m_pDDrawDlg->m_nRenderer;
    s.Deinterlace = m_pDDrawDlg->m_nDeinterlace;
  }
  if (!m_pAnalogDlg) return;
  const int country = m_pAnalogDlg->GetSelectedCountry();
  // Without a selection the stored country and capture size stay, and the failure is only traced.
  // The resolution below is treated the same way.
  if (country >= 0) {
    s.CountryIdx = country;
    s.SetCaptureSizeByCountry(country);
  } else {
    TraceErr("CCfgDlg::OnOK() ComboBox (Country Parameter)::GetCurSel() fail! ");
  }
  const int resolution = m_pAnalogDlg->GetSelectedResolution();
  if (resolution >= 0) {
    s.RecordProfile = resolution;
    s.InitRecordResolution();
  } else {
    TraceErr("CCfgDlg::OnOK() ComboBox (Capture Resolution)::GetCurSel() fail! ");
  }
  // Replaces only the two lowest bits and keeps the others: 7 with S-Video alone checked gives 4 |
  // 2 = 6.
  const int inputs = (s.VideoInput & ~3) | (m_pAnalogDlg->m_bComposite ? 1 : 0) |
                     (m_pAnalogDlg->m_bSVideo ? 2 : 0);
  s.VideoInput = inputs;
  s.TunerInput = m_pAnalogDlg->m_nTunerInput;
}

void CCfgDlg::accept() {
  if (!glbSettings) return QDialog::accept();
  // Has to be first: when it refuses, no other page has been applied yet and the dialog stays
  // open.
  if (!ApplyNetworkTypePage()) return;
  if (m_pLayoutDlg) ApplyLayout();
  if (m_pRecordDlg) ApplyRecording();
  if (m_pEpgDlg) m_pEpgDlg->ApplyFavorites();
  if (m_pRemoteDlg) m_pRemoteDlg->ApplyKeyMap();
  if (m_pKeyboardDlg) m_pKeyboardDlg->ApplyKeyMap();
  if (m_pGeneralDlg) m_pGeneralDlg->ApplyGeneral();
  if (m_pAudioDlg) m_pAudioDlg->ApplyAudio();
  ApplyVideoAndAnalog();
  // Runs after every page has been applied, so the values chosen in this dialog are already in
  // place. The decoder page has no step here, as it stores its choices at once.
  glbSettings->SaveEncoderSettings();
  QDialog::accept();
}

// Qt also calls this for the Escape key and when the window is closed, so those undo the same
// things as the Cancel button.
void CCfgDlg::reject() {
  // The DiSEqC page's sending option changes the settings at once: Cancel gives back what
  // the page found when it opened.
  if (m_pDiseqcDlg && glbSettings) {
    glbSettings->DiseqcRepeat = m_pDiseqcDlg->m_nInitialRepeat;
    glbSettings->DiseqcMode = m_pDiseqcDlg->m_nInitialMode;
  }
  // The page marked the tree items while the user worked; the stored favourites still hold.
  if (m_pEpgDlg) m_pEpgDlg->RestoreFavoriteMarks();
  QDialog::reject();
}
