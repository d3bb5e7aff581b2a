/*
 * Builds the video settings page, shows the stored renderer and deinterlace choices, and keeps
 * what the user picks in m_nRenderer and m_nDeinterlace without writing it to the settings. The
 * constructor creates and registers the widgets; OnInitDialog then fills them from glbSettings and
 * the current graph, so it has to run before those members mean anything. Radio button clicks go
 * through lambdas that turn an array index into a choice from 1 to 3. The decoder buttons act on
 * the digital graph instead of on a setting.
 */
#include "settings/pages/CfgDDrawDlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/LangMaster.h"
#include "foundation/system/SystemInfo.h"
#include "resources/lang/TelvanaResource.h"
#include "seams/FilterGraph.h"
#include "settings/BDASettings.h"
#include "foundation/ui/CfgPrompt.h"

namespace {

// Index i goes with the radio button at index i and with the choice i + 1, so index 2 is choice 3.
// Reordering one table alone would tie ids or texts to the wrong buttons.
const UINT kRendererIds[] = {IDC_CFG_RENDERER1, IDC_CFG_RENDERER2, IDC_CFG_RENDERER3};
const UINT kDeinterlaceIds[] = {IDC_CFG_DEINT_AUTO, IDC_CFG_DEINT_BOB, IDC_CFG_DEINT_WEAVE};
const char* const kDeinterlaceTexts[] = {"Auto", "BOB", "Weave"};

// Zero, which OnInitDialog passes when there are no settings, and unknown codes both end at the
// text for no deinterlacing.
const char* CurrentModeKey(int mode) {
  switch (mode) {
    case 1: return "IDS_DEINTERLACE_AUTO";
    case 2: return "IDS_DEINTERLACE_BOB";
    case 3: return "IDS_DEINTERLACE_WEAVE";
    default: return "IDS_DEINTERLACE_NONE";
  }
}

}  // namespace

CCfgDDrawDlg::CCfgDDrawDlg(CProgramServices& services, QWidget* parent)
    : CCfgPage(IDD_CFG_DDRAW_DLG, parent), m_services(services) {
  auto* frame = new QGroupBox(this);
  auto* rendererGroup = new QGroupBox("Videorenderer", frame);
  auto* rendererLayout = new QVBoxLayout(rendererGroup);
  auto* rendererButtons = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    m_renderers[size_t(i)] = new QRadioButton("Optionsfeld1", rendererGroup);
    rendererLayout->addWidget(m_renderers[size_t(i)]);
    rendererButtons->addButton(m_renderers[size_t(i)]);
    m_controls.Add(kRendererIds[i], m_renderers[size_t(i)]);
    // Qt emits clicked for the user's clicks but not for setChecked, so OnInitDialog has to set
    // the members itself. The lambda copies i, as the loop variable is gone by the time of a
    // click.
    connect(m_renderers[size_t(i)], &QRadioButton::clicked, this,
            [this, i] { OnRendererChoice(i + 1); });
  }
  auto* deinterlaceGroup = new QGroupBox("Deinterlace", frame);
  auto* deinterlaceLayout = new QVBoxLayout(deinterlaceGroup);
  for (int i = 0; i < 3; ++i) {
    m_deinterlace[size_t(i)] = new QRadioButton(kDeinterlaceTexts[i], deinterlaceGroup);
    deinterlaceLayout->addWidget(m_deinterlace[size_t(i)]);
    m_controls.Add(kDeinterlaceIds[i], m_deinterlace[size_t(i)]);
    connect(m_deinterlace[size_t(i)], &QRadioButton::clicked, this,
            [this, i] { m_nDeinterlace = i + 1; });
  }
  auto* current = new QLabel("Current Mode:", deinterlaceGroup);
  deinterlaceLayout->addWidget(current);
  m_pVideoDecoder = new QPushButton("Video Decoder", frame);
  m_pH264Decoder = new QPushButton("H.264 Decoder", frame);
  auto* note = new QLabel(frame);
  note->setWordWrap(true);

  auto* grid = new QGridLayout(frame);
  grid->addWidget(rendererGroup, 0, 0, 1, 2);
  grid->addWidget(deinterlaceGroup, 1, 0, 1, 2);
  grid->addWidget(m_pVideoDecoder, 2, 0);
  grid->addWidget(m_pH264Decoder, 2, 1);
  grid->addWidget(note, 3, 0, 1, 2);
  grid->setRowStretch(4, 1);
  (new QVBoxLayout(this))->addWidget(frame);

  m_controls.Add(IDC_CFG_DDRAW_FRAME, frame);
  m_controls.Add(IDC_CFG_RENDERER_GROUP, rendererGroup);
  m_controls.Add(IDC_CFG_DEINT_GROUP, deinterlaceGroup);
  m_controls.Add(IDC_CFG_DEINT_CURRENT, current);
  m_controls.Add(IDC_CFG_VIDEO_DECODER_PAGE, m_pVideoDecoder);
  m_controls.Add(IDC_CFG_H264_DECODER_PAGE, m_pH264Decoder);
  m_controls.Add(IDC_CFG_RESTART_NOTE, note);
  connect(m_pVideoDecoder, &QPushButton::clicked, this, [this] { OnDecoderPage("Video Decoder"); });
  connect(m_pH264Decoder, &QPushButton::clicked, this, [this] { OnDecoderPage("H.264 Decoder"); });
}

void CCfgDDrawDlg::EnableDeinterlace(bool enable) {
  // The group and the label are looked up by id and may be null, while the constructor has filled
  // every slot of m_deinterlace.
  for (UINT id : {UINT(IDC_CFG_DEINT_GROUP), UINT(IDC_CFG_DEINT_CURRENT)})
    if (QWidget* control = Control(id)) control->setEnabled(enable);
  for (QRadioButton* radio : m_deinterlace) radio->setEnabled(enable);
}

void CCfgDDrawDlg::OnRendererChoice(int renderer) {
  m_nRenderer = renderer;
  const bool overlay = glbSettings && glbSettings->OverlayMixer != 0;
  EnableDeinterlace(renderer != 3 && !overlay);
}

BOOL CCfgDDrawDlg::OnInitDialog() {
  // Comes before the current mode is added to its label further down, because that step extends
  // whatever text the label holds by then.
  Localize("DLG_IDD_CFG_DDRAW_DLG");
  SetRestartNote("IDS_CFG_RESTART_ALL");
  const bool overlay = glbSettings && glbSettings->OverlayMixer != 0;
  if (!overlay) {
    const int stored = glbSettings ? int(glbSettings->VideoRender) : 2;
    // Values other than 1 and 3 become 2: a stored 0 or 7 gives choice 2, which is the button at
    // index 1.
    const int choice = stored == 1 || stored == 3 ? stored : 2;
    m_renderers[size_t(choice - 1)]->setChecked(true);
    OnRendererChoice(choice);
  }
  // Starting from 0 keeps the third renderer disabled unless GetOSVersionClass sets 5.
  int versionClass = 0;
  GetOSVersionClass(versionClass);
  if (versionClass != 5) {
    m_renderers[2]->setEnabled(false);
    m_renderers[2]->setAutoExclusive(false);
    m_renderers[2]->setChecked(false);
    m_renderers[2]->setAutoExclusive(true);
  }
  const int stored = glbSettings ? int(glbSettings->Deinterlace) : 1;
  // Same folding as for the renderer, with 1 as the fallback, so the index below stays within 0 to
  // 2.
  m_nDeinterlace = stored == 2 || stored == 3 ? stored : 1;
  m_deinterlace[size_t(m_nDeinterlace - 1)]->setChecked(true);

  if (auto* current = qobject_cast<QLabel*>(Control(IDC_CFG_DEINT_CURRENT))) {
    const int mode = glbSettings ? int(glbSettings->m_nDeinterlaceCurrent) : 0;
    current->setText(current->text() + " " +
                     QString::fromStdString(glbLangMaster.LocalizeString(CurrentModeKey(mode))));
  }
  IFilterGraph* graph = m_services.GetCurrentGraph(FALSE);
  const int type = graph ? graph->GetTypeGraph() : GRAPH_NONE;
  const bool decoders = type == GRAPH_DIGITAL || type == GRAPH_NETWORK;
  m_pVideoDecoder->setEnabled(decoders);
  // Without a graph the type is GRAPH_NONE and decoders is false, so the && keeps the null pointer
  // from being used.
  m_pH264Decoder->setEnabled(decoders && graph->HasH264Path());
  EnableDeinterlace(!overlay);
  return TRUE;
}

void CCfgDDrawDlg::OnDecoderPage(const char* filterName) {
  // The graph is fetched at each click, since it may have gone after the page enabled the buttons.
  IFilterGraph* graph = glbSettings ? glbSettings->GetDigitalGraph() : nullptr;
  if (!graph) return CfgBeep();
  // The engine's graphs have no vendor property pages on Linux; the graph traces that.
  graph->ShowFilterPropertyPage(nullptr, filterName);
}
