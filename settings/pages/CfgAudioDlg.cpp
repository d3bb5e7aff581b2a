/*
 * Shows the audio options and carries the WinLIRC host and port between glbSettings and hidden
 * controls. OnInitDialog copies the settings into members and controls, and ApplyAudio writes them
 * back, so a cancelled dialog changes nothing as long as ApplyAudio is not called. The host combo
 * box and m_arrAdapters belong together: each item's data is an index into that vector.
 * ReadAdapters therefore has to run before FillHostList, and the vector must not be reordered or
 * shortened while the list is in use.
 */
#include "settings/pages/CfgAudioDlg.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "foundation/Trace.h"
#include "resources/lang/TelvanaResource.h"
#include "seams/FilterGraph.h"
#include "settings/BDASettings.h"
#include "foundation/ui/CfgPrompt.h"

namespace {

// Serves both as the label and as the mark by which EntryText and OnBnClickedDefault recognise the
// entry.
constexpr const char* kDefaultName = "Default";

// The default entry shows its name alone. Others show the address followed by the name in
// brackets, such as "(eth0)" for an interface.
QString EntryText(const CCfgAudioDlg::AdapterEntry& entry) {
  if (entry.name == kDefaultName) return QString::fromStdString(entry.name);
  return QString::fromStdString(entry.address + "    (" + entry.name + ")");
}

// Gives the current graph only if it is of the digital or network type, and null otherwise.
// OnInitDialog uses it just to decide whether the AC-3 button is enabled.
IFilterGraph* CurrentDecoderGraph(CProgramServices& services) {
  IFilterGraph* graph = services.GetCurrentGraph(FALSE);
  if (!graph) return nullptr;
  const int type = graph->GetTypeGraph();
  return type == GRAPH_DIGITAL || type == GRAPH_NETWORK ? graph : nullptr;
}

}  // namespace

CCfgAudioDlg::CCfgAudioDlg(CProgramServices& services, QWidget* parent)
    : CCfgPage(IDD_CFG_AUDIO, parent), m_services(services) {
  auto* frame = new QGroupBox(this);
  m_pMixer = new QCheckBox("Volumeregler", frame);
  m_pRenderAc3 = new QCheckBox("Listen always AC-3 Sound", frame);
  m_pRecordAc3 = new QCheckBox("Record always AC-3 Sound", frame);
  m_pConfigureAc3 = new QPushButton("Cofigure AC3 ton", frame);
  auto* lirc = new QGroupBox("WinLirc Interface Settings", frame);
  auto* portLabel = new QLabel("Port:", lirc);
  auto* ipLabel = new QLabel("IP:", lirc);
  m_pPort = new QLineEdit(lirc);
  m_pHost = new QComboBox(lirc);
  auto* byDefault = new QPushButton("Default", lirc);
  auto* lircGrid = new QGridLayout(lirc);
  lircGrid->addWidget(ipLabel, 0, 0);
  lircGrid->addWidget(m_pHost, 0, 1);
  lircGrid->addWidget(portLabel, 1, 0);
  lircGrid->addWidget(m_pPort, 1, 1);
  lircGrid->addWidget(byDefault, 1, 2);
  // The WinLIRC client takes its host and port from the settings; the page carries them
  // without showing them.
  lirc->hide();
  auto* note = new QLabel(frame);
  note->setWordWrap(true);
  auto* layout = new QVBoxLayout(frame);
  layout->addWidget(m_pMixer);
  layout->addWidget(m_pRenderAc3);
  layout->addWidget(m_pRecordAc3);
  layout->addWidget(m_pConfigureAc3, 0, Qt::AlignLeft);
  layout->addWidget(lirc);
  layout->addWidget(note);
  layout->addStretch();
  (new QVBoxLayout(this))->addWidget(frame);

  m_controls.Add(IDC_CFG_AUDIO_FRAME, frame);
  m_controls.Add(IDC_CFG_MIXERLINE, m_pMixer);
  m_controls.Add(IDC_CFG_RENDER_AC3, m_pRenderAc3);
  m_controls.Add(IDC_CFG_RECORD_AC3, m_pRecordAc3);
  m_controls.Add(IDC_CFG_CONFIGURE_AC3, m_pConfigureAc3);
  m_controls.Add(IDC_CFG_LIRC_GROUP, lirc);
  m_controls.Add(IDC_CFG_LIRC_PORT_LABEL, portLabel);
  m_controls.Add(IDC_CFG_LIRC_IP_LABEL, ipLabel);
  m_controls.Add(IDC_CFG_LIRC_PORT, m_pPort);
  m_controls.Add(IDC_CFG_LIRC_HOST, m_pHost);
  m_controls.Add(IDC_CFG_LIRC_DEFAULT, byDefault);
  m_controls.Add(IDC_CFG_RESTART_NOTE, note);

  // These handlers flip their flags, which works because OnInitDialog gives flag and box the same
  // starting value and clicked is not emitted when code sets a box.
  connect(m_pMixer, &QCheckBox::clicked, this, [this] { m_bUseMixerLine = !m_bUseMixerLine; });
  connect(m_pRenderAc3, &QCheckBox::clicked, this, [this] { m_bRenderDolby = !m_bRenderDolby; });
  connect(m_pRecordAc3, &QCheckBox::clicked, this, [this] { m_bRecordDolby = !m_bRecordDolby; });
  connect(m_pConfigureAc3, &QPushButton::clicked, this, &CCfgAudioDlg::OnBnClickedConfigureAc3);
  connect(byDefault, &QPushButton::clicked, this, &CCfgAudioDlg::OnBnClickedDefault);
}

BOOL CCfgAudioDlg::OnInitDialog() {
  Localize("DLG_IDD_CFG_AUDIO");
  if (glbSettings) {
    // The comparison with 0 reduces any stored non-zero value to 1, the same form the click
    // handlers produce with the ! operator.
    m_bUseMixerLine = glbSettings->UseMixerLine != 0;
    m_bRenderDolby = glbSettings->RenderDolby != 0;
    m_bRecordDolby = glbSettings->RecordDolby != 0;
    // No control shows the channel count; the member carries it unchanged to ApplyAudio unless
    // other code sets it.
    m_nAudioChannels = glbSettings->AudioChannels;
  }
  // The button reflects the graph at the moment the page opens and is not updated afterwards, so
  // its click handler fetches the graph again.
  m_pConfigureAc3->setEnabled(CurrentDecoderGraph(m_services) != nullptr);
  SetChecked(m_pMixer, m_bUseMixerLine);
  SetChecked(m_pRenderAc3, m_bRenderDolby);
  SetChecked(m_pRecordAc3, m_bRecordDolby);
  SetRestartNote("IDS_CFG_RESTART");
  ReadAdapters();
  FillHostList();
  m_pPort->setText(QString::number(glbSettings ? int(glbSettings->LircHostPort) : 0));
  return TRUE;
}

BOOL CCfgAudioDlg::ReadAdapters() {
  // Assigning the whole vector drops earlier results, so repeated calls do not pile up entries. It
  // happens before the system call so that the two fixed entries remain when that call fails.
  m_arrAdapters = {{"0.0.0.0", kDefaultName}, {"127.0.0.1", "LocalHost"}};
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    TraceWarning("CCfgAudioDlg::ReadAdapters() the interfaces cannot be listed");
    return FALSE;
  }
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // getifaddrs reports one node per address, and ifa_addr may be null for an interface without
    // one. Testing for null first keeps the family check from dereferencing it; IPv6 and
    // link-level nodes are skipped. An interface with two IPv4 addresses yields two entries.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_name) continue;
    char text[INET_ADDRSTRLEN] = {};
    // The cast is valid only because the family was just checked to be AF_INET.
    const auto* address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
    if (std::string(text) == "127.0.0.1") continue;  // the fixed LocalHost entry
    // Address and name are copied into strings here, so the entries outlive the list released
    // after the loop.
    m_arrAdapters.push_back({text, it->ifa_name});
  }
  freeifaddrs(list);
  return TRUE;
}

// Fills the combo box from m_arrAdapters and selects the stored host. It may append to the vector,
// so a repeated fill should follow a fresh ReadAdapters.
void CCfgAudioDlg::FillHostList() {
  const std::string stored = glbSettings ? glbSettings->LircHostAddress : std::string();
  bool known = false;
  for (const AdapterEntry& entry : m_arrAdapters) known |= entry.address == stored;
  // A host that is no local address (a WinLIRC server elsewhere) is kept as an entry of its
  // own, so the next OK does not replace it with "Default".
  if (!known && !stored.empty()) m_arrAdapters.push_back({stored, "stored"});
  m_pHost->clear();
  for (size_t i = 0; i < m_arrAdapters.size(); ++i)
    m_pHost->addItem(EntryText(m_arrAdapters[i]), int(i));
  // Row 0 is the "Default" entry and stays selected when no address matches, as with missing
  // settings or an empty stored host. If several entries share the stored address, the last one
  // wins.
  m_pHost->setCurrentIndex(0);
  for (size_t i = 0; i < m_arrAdapters.size(); ++i)
    if (m_arrAdapters[i].address == stored) m_pHost->setCurrentIndex(int(i));
}

// Writes the page's values into glbSettings in memory. Without settings it does nothing.
void CCfgAudioDlg::ApplyAudio() {
  if (!glbSettings) return;
  glbSettings->UseMixerLine = m_bUseMixerLine;
  glbSettings->RenderDolby = m_bRenderDolby;
  glbSettings->RecordDolby = m_bRecordDolby;
  // The stored count is whatever SetAudioChannels returns, which need not be the number passed in.
  glbSettings->AudioChannels = glbSettings->SetAudioChannels(m_nAudioChannels);
  const int index = SelectedData(m_pHost, -1);
  // SelectedData gives -1 without a selection; the stored host then stays as it was.
  if (index >= 0 && size_t(index) < m_arrAdapters.size())
    glbSettings->LircHostAddress = m_arrAdapters[size_t(index)].address;
  // strtol stops at the first character that is not part of a number, so "8765x" gives 8765, while
  // empty text or plain letters give 0.
  glbSettings->LircHostPort = int(std::strtol(m_pPort->text().toStdString().c_str(), nullptr, 10));
}

// Changes only the two controls; the settings follow when ApplyAudio runs. The entry is found by
// name through the item data, not by assuming a row.
void CCfgAudioDlg::OnBnClickedDefault() {
  m_pPort->setText("8765");
  for (int i = 0; i < m_pHost->count(); ++i)
    if (m_arrAdapters[size_t(m_pHost->itemData(i).toInt())].name == kDefaultName)
      m_pHost->setCurrentIndex(i);
}

void CCfgAudioDlg::OnBnClickedConfigureAc3() {
  // Fetched anew because the graph may have ended since the page opened. In that case the user
  // hears a beep instead of seeing the decoder's property page.
  IFilterGraph* graph = m_services.GetCurrentGraph(FALSE);
  if (!graph) return CfgBeep();
  graph->ShowFilterPropertyPage(nullptr, "Audio Decoder");
}
