/*
 * Shows four drop-down lists, one per decoder setting, and writes a choice to glbSettings as soon
 * as the user makes it. The table kLists describes the lists, and SettingOf maps the same index to
 * the setting behind each, so the two must keep the same order.
 */
#include "settings/pages/CfgDecoderDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"

namespace {

struct Entry {
  const char* text;
  int value;
};

// The array always has four slots and count says how many are filled; the splitter list has three,
// and its empty fourth slot is not shown.
struct ListSpec {
  UINT id;
  const char* label;
  std::array<Entry, 4> entries;
  int count;
};

// "MainConcept" only names H.264 choice 3 on this page; the stored code is the same as the
// video decoder's choice 3.
const ListSpec kLists[] = {
    {CCfgDecoderDlg::IDC_DECODER, "Video Decoder:",
     {{{"AUTO", 0}, {"Cyberlink P-DVD", 1}, {"Cyberlink Zorb", 2}, {"Intervideo Zorb", 3}}}, 4},
    {CCfgDecoderDlg::IDC_H264, "H.264 Decoder:",
     {{{"AUTO", 0}, {"Cyberlink P-DVD", 1}, {"Cyberlink Zorb", 2}, {"MainConcept", 3}}}, 4},
    {CCfgDecoderDlg::IDC_SPLITTER, "Splitter:",
     {{{"AUTO", 0}, {"Cyberlink", 1}, {"InterVideo Zorb", 2}, {}}}, 3},
    {CCfgDecoderDlg::IDC_DEMUXER, "Demuxer:",
     {{{"AUTO", 0}, {"Cyberlink Special", 1}, {"Cyberlink Zorb", 2}, {}}}, 3},
};

// Returns a pointer so that OnInitDialog can read and OnSelEndOk can write through the same
// mapping; null without settings.
RelaxedValue<int>* SettingOf(int index) {
  if (!glbSettings) return nullptr;
  switch (index) {
    case 0: return &glbSettings->TypeDecoder;
    case 1: return &glbSettings->TypeH264Decoder;
    case 2: return &glbSettings->TypeSplitter;
    default: return &glbSettings->TypeDemuxer;
  }
}

}  // namespace

CCfgDecoderDlg::CCfgDecoderDlg(QWidget* parent) : CCfgPage(IDD_CFG_DECODER, parent) {
  auto* frame = new QGroupBox(this);
  auto* form = new QFormLayout(frame);
  for (int i = 0; i < 4; ++i) {
    m_lists[i] = new QComboBox(frame);
    form->addRow(kLists[i].label, m_lists[i]);
    m_controls.Add(kLists[i].id, m_lists[i]);
    // Qt emits activated only for the user's choices, so filling and preselecting the lists stores
    // nothing.
    connect(m_lists[i], &QComboBox::activated, this, [this, i] { OnSelEndOk(i); });
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addStretch();
}

BOOL CCfgDecoderDlg::OnInitDialog() {
  for (int i = 0; i < 4; ++i) {
    QComboBox* list = m_lists[i];
    list->clear();
    // Each entry goes in at the top, so the list shows them in reverse order.
    for (int e = 0; e < kLists[i].count; ++e)
      list->insertItem(0, kLists[i].entries[e].text, kLists[i].entries[e].value);
    RelaxedValue<int>* setting = SettingOf(i);
    // Selects by value because positions are reversed: "MainConcept" has value 3 but position 0.
    // No entry has the value -1.
    SelectByData(list, setting ? int(*setting) : -1);
  }
  return TRUE;
}

void CCfgDecoderDlg::OnSelEndOk(int index) {
  RelaxedValue<int>* setting = SettingOf(index);
  // An empty selection has no data and would otherwise be stored as 0, the code for "AUTO".
  if (setting && m_lists[index]->currentIndex() >= 0)
    *setting = m_lists[index]->currentData().toInt();
}
