/*
 * Builds the analog page's controls, loads them from glbSettings in OnInitDialog and mirrors each
 * click into public members. The inputs are held in m_bComposite, m_bSVideo and m_nTunerInput,
 * while country and resolution stay in the combo boxes and are read through the two getters.
 * Nothing here writes back to glbSettings. OnInitDialog has to run before the choices are read,
 * because the constructor leaves both lists empty.
 */
#include "settings/pages/CfgAnalogDigitalDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/CountryTable.h"

CCfgAnalogDigitalDlg::CCfgAnalogDigitalDlg(QWidget* parent)
    : CCfgPage(IDD_CFG_ANALOG_DLG, parent) {
  auto* frame = new QGroupBox(this);
  auto* countryLabel = new QLabel("Country", frame);
  m_pCountry = new QComboBox(frame);
  auto* resolutionLabel = new QLabel("Resolution", frame);
  m_pResolution = new QComboBox(frame);
  auto* videoGroup = new QGroupBox("Video Input", frame);
  m_pComposite = new QCheckBox("Composite", videoGroup);
  m_pSVideo = new QCheckBox("S-Video", videoGroup);
  auto* videoLayout = new QVBoxLayout(videoGroup);
  videoLayout->addWidget(m_pComposite);
  videoLayout->addWidget(m_pSVideo);
  auto* tunerGroup = new QGroupBox("Tuner Input", frame);
  m_pAntenna = new QRadioButton("Antenna", tunerGroup);
  m_pCable = new QRadioButton("Cable", tunerGroup);
  auto* tunerLayout = new QVBoxLayout(tunerGroup);
  tunerLayout->addWidget(m_pAntenna);
  tunerLayout->addWidget(m_pCable);
  auto* note = new QLabel(frame);
  note->setWordWrap(true);

  auto* grid = new QGridLayout(frame);
  grid->addWidget(countryLabel, 0, 0);
  grid->addWidget(m_pCountry, 0, 1);
  grid->addWidget(resolutionLabel, 1, 0);
  grid->addWidget(m_pResolution, 1, 1);
  grid->addWidget(videoGroup, 2, 0);
  grid->addWidget(tunerGroup, 2, 1);
  grid->addWidget(note, 3, 0, 1, 2);
  grid->setRowStretch(4, 1);
  (new QVBoxLayout(this))->addWidget(frame);

  m_controls.Add(IDC_CFG_ANALOG_FRAME, frame);
  m_controls.Add(IDC_CFG_COUNTRY_LABEL, countryLabel);
  m_controls.Add(IDC_CFG_COUNTRY, m_pCountry);
  m_controls.Add(IDC_CFG_RESOLUTION_LABEL, resolutionLabel);
  m_controls.Add(IDC_CFG_RESOLUTION, m_pResolution);
  m_controls.Add(IDC_CFG_VIDEO_INPUT_GROUP, videoGroup);
  m_controls.Add(IDC_CFG_COMPOSITE, m_pComposite);
  m_controls.Add(IDC_CFG_SVIDEO, m_pSVideo);
  m_controls.Add(IDC_CFG_TUNER_INPUT_GROUP, tunerGroup);
  m_controls.Add(IDC_CFG_ANTENNA, m_pAntenna);
  m_controls.Add(IDC_CFG_CABLE, m_pCable);
  m_controls.Add(IDC_CFG_RESTART_NOTE, note);

  // The handler flips the flag instead of reading the box, so flag and box must start out equal;
  // OnInitDialog sets both from the same value. Qt emits clicked for user clicks but not for
  // setChecked, so setting a box from code does not flip its flag.
  connect(m_pComposite, &QCheckBox::clicked, this, [this] { m_bComposite = !m_bComposite; });
  connect(m_pSVideo, &QCheckBox::clicked, this, [this] { m_bSVideo = !m_bSVideo; });
  // A radio button also emits clicked when it is already selected, so these two handlers store a
  // fixed value instead of toggling.
  connect(m_pAntenna, &QRadioButton::clicked, this, [this] { m_nTunerInput = 1; });
  connect(m_pCable, &QRadioButton::clicked, this, [this] { m_nTunerInput = 0; });
}

// Each item carries its row in the country table as item data. That number, not the position in
// the list, is what the settings store as CountryIdx.
void CCfgAnalogDigitalDlg::FillCountries() {
  m_pCountry->clear();
  for (int i = 0; i < CBDASettings::GetCountryCount(); ++i) {
    CountryParam row;
    CBDASettings::GetCountryParam(i, row);
    m_pCountry->addItem(QString::fromUtf8(row.szName), i);
  }
  // Sorting is by the displayed name and moves the item data along with the text. From here on
  // list positions and table rows differ, so the selection goes by data.
  m_pCountry->model()->sort(0);
  SelectByData(m_pCountry, glbSettings ? int(glbSettings->CountryIdx) : -1);
}

void CCfgAnalogDigitalDlg::FillResolutions() {
  m_pResolution->clear();
  m_pResolution->addItem("720 x 576", 0);
  // The encoder type decides whether profile 1 or profile 2 is offered, never both. With type 1
  // the sorted list reads 352 x 288, 720 x 288, 720 x 576, which carry profiles 3, 1 and 0.
  if (glbSettings && glbSettings->TypeEncoder == 1)
    m_pResolution->addItem("720 x 288", 1);
  else
    m_pResolution->addItem("640 x 480", 2);
  m_pResolution->addItem("352 x 288", 3);
  m_pResolution->model()->sort(0);
  SelectByData(m_pResolution, glbSettings ? int(glbSettings->RecordProfile) : -1);
}

// Both fill methods clear their list first, so a second call does not duplicate entries.
BOOL CCfgAnalogDigitalDlg::OnInitDialog() {
  Localize("DLG_IDD_CFG_ANALOG_DLG");
  SetRestartNote("IDS_CFG_RESTART_ALL");
  FillCountries();
  FillResolutions();
  // Every stored value other than 1, and missing settings too, selects cable.
  m_nTunerInput = glbSettings && glbSettings->TunerInput == 1 ? 1 : 0;
  SetChecked(m_nTunerInput ? static_cast<QAbstractButton*>(m_pAntenna) : m_pCable, TRUE);
  // VideoInput is a bit mask: bit 0 is composite and bit 1 is S-Video. A stored 2 therefore checks
  // only S-Video, and 3 checks both.
  const int inputs = glbSettings ? int(glbSettings->VideoInput) : 0;
  m_bComposite = inputs & 1;
  m_bSVideo = (inputs >> 1) & 1;
  SetChecked(m_pComposite, m_bComposite);
  SetChecked(m_pSVideo, m_bSVideo);
  return TRUE;
}

// Returns item data, since the position in the sorted list says nothing about the table row.
int CCfgAnalogDigitalDlg::GetSelectedCountry() const { return SelectedData(m_pCountry, -1); }

int CCfgAnalogDigitalDlg::GetSelectedResolution() const {
  return SelectedData(m_pResolution, -1);
}
