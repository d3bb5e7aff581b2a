// What the smaller pages show and how they react: the information page's rows, the analog
// page's resolution list, the video page's current mode and renderer choice, the decoder page's
// lists and the audio page's host list.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <utility>

#include "foundation/system/SystemInfo.h"
#include "settings/ParamDevice.h"
#include "settings/pages/CfgAnalogDigitalDlg.h"
#include "settings/pages/CfgAudioDlg.h"
#include "settings/pages/CfgDDrawDlg.h"
#include "settings/pages/CfgDecoderDlg.h"
#include "settings/pages/CfgInfoDlg.h"
#include "tests/settings/CfgTestSupport.h"

namespace cfg_test {
namespace {

using settings_test::FakeGraph;
using Entries = std::vector<std::pair<std::string, int>>;

// Flattens the list into text and data pairs in display order, so that one comparison covers
// order, wording and item data together. An item without integer data would read as 0, because
// toInt() yields 0 for it.
Entries EntriesOf(const QComboBox* list) {
  Entries entries;
  for (int i = 0; i < list->count(); ++i)
    entries.emplace_back(list->itemText(i).toStdString(), list->itemData(i).toInt());
  return entries;
}

// Stands in for the real display query, so the expected row text does not depend on the screen of
// the machine running the tests.
bool FakeDisplay(DisplayFacts& facts) {
  facts = {1920, 1080, 32, 60, "Virtual display adapter"};
  return true;
}

class CfgPageContentTest : public CfgTest {
 protected:
  // Both pointers are cleared before the base class cleans up. The display provider is set through
  // a free function and would otherwise carry over into the next test, and m_pApp points at a
  // member of this fixture, which dies with it. The null check covers a test that ends without
  // settings.
  void TearDown() override {
    SetDisplayInfoProvider(nullptr);
    if (glbSettings) glbSettings->ProgramServices().m_pApp = nullptr;
    CfgTest::TearDown();
  }
  // Makes the graph the current one.
  void UseGraph(FakeGraph* graph) {
    // The graph is borrowed: the tests pass addresses of their own locals, which must outlive
    // every page that uses them. A null graph empties the slot, which is how the tests express
    // "nothing running".
    glbSettings->ProgramServices().m_pApp = &m_app;
    glbSettings->LastPIP = 1;
    m_app.m_slots[0] = graph;
  }
};

TEST_F(CfgPageContentTest, InformationPageShowsTheReceiverAndTheDisplayWhenKnown) {
  const std::string unknown = Text("IDS_UNKNOW");
  const char* const labels[] = {"IDS_DESC_SOFTWARE",  "IDS_DESC_TUNER",
                                "IDS_DESC_MACADRESSE", "IDS_DESC_SUBDEVID",
                                "IDS_DESC_DXVERSION",  "IDS_DESC_DISPLAYDEVNAME",
                                "IDS_DESC_DISPLAYINFO"};
  {
    // The first page lives in its own scope and sees neither a device nor a display provider, so
    // its rows show the fallback texts.
    CCfgInfoDlg page;
    page.OnInitDialog();
    const auto rows = page.Rows();
    ASSERT_EQ(rows.size(), 7u);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].first, Text(labels[i])) << i;
    EXPECT_EQ(rows[0].second, Text("IDS_SOFTWARE_VERSION"));
    // Row 4 is missing from this list on purpose: its label is checked above, but its value is not
    // compared here or further down.
    for (size_t i : {1u, 2u, 3u, 5u, 6u})
      EXPECT_EQ(rows[i].second, unknown) << "no receiver record, no display: row " << i;
  }
  // AddDevice takes ownership through the unique_ptr, so the later changes to this device go
  // through GetDevicePtr(1) rather than the moved-from pointer.
  auto device = std::make_unique<CParamDevice>();
  device->m_Analog.nNetworkType = 2;  // the digital part's is 0
  std::snprintf(device->m_Digital.szMacAddress, DeviceParam::TEXT_SIZE, "00 11 22 33 44 55");
  std::snprintf(device->m_Digital.szDeviceIds, DeviceParam::TEXT_SIZE, "1131 7160");
  glbSettings->AddDevice(std::move(device));
  SetDisplayInfoProvider(&FakeDisplay);
  CCfgInfoDlg page;
  page.OnInitDialog();
  auto rows = page.Rows();
  ASSERT_EQ(rows.size(), 7u);
  // The digital part has network type 0, so the page falls back to the analog part's 2, which
  // reads as cable.
  EXPECT_EQ(rows[1].second, "DVB Cable");
  EXPECT_EQ(rows[2].second, "00 11 22 33 44 55");
  EXPECT_EQ(rows[3].second, "1131 7160");
  EXPECT_EQ(rows[5].second, "Virtual display adapter");
  EXPECT_EQ(rows[6].second, "1920 x 1080 pixel  (32 bit) (60 Hz)");
  page.setMinimumSize(480, 240);  // as wide as the settings dialog shows it
  SaveScreenshot(page, "cfg-info");

  glbSettings->GetDevicePtr(1)->m_Digital.nNetworkType = 1;  // the digital part counts first
  // Running OnInitDialog again on the same page rebuilds the rows from the current settings. The
  // analog type is still 2 here, so "Satellite" can come only from the digital part.
  page.OnInitDialog();
  EXPECT_EQ(page.Rows()[1].second, "DVB Satellite");
  glbSettings->GetDevicePtr(1)->m_Digital.nNetworkType = 0;
  glbSettings->GetDevicePtr(1)->m_Analog.nNetworkType = 0;
  page.OnInitDialog();
  // A device record alone is not enough: with both network types at 0 the row returns to the
  // unknown text.
  EXPECT_EQ(page.Rows()[1].second, unknown);
}

TEST_F(CfgPageContentTest, AnalogResolutionsFollowTheEncoder) {
  // The item data is the value kept in RecordProfile, not the position in the list. The two lists
  // differ in the middle entry alone: encoder 1 offers 720 x 288 with data 1, encoders 0 and 2
  // offer 640 x 480 with data 2.
  const Entries withHalfPal = {{"352 x 288", 3}, {"720 x 288", 1}, {"720 x 576", 0}};
  const Entries withVga = {{"352 x 288", 3}, {"640 x 480", 2}, {"720 x 576", 0}};
  const struct {
    int encoder, profile;
    // A reference to one of the two lists above, which therefore have to outlive the table.
    const Entries& entries;
    // A profile the encoder does not offer leaves nothing selected. Encoder 1 with profile 2 asks
    // for 640 x 480, which its list lacks, so the result is -1 and not a neighbouring entry.
    int selected;  // item data, -1 none
  } cases[] = {{1, 1, withHalfPal, 1}, {1, 2, withHalfPal, -1}, {2, 1, withVga, -1},
               {2, 2, withVga, 2},     {0, 3, withVga, 3},      {2, 0, withVga, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "encoder " << c.encoder << " profile " << c.profile);
    // The settings have to be in place before OnInitDialog, which fills the list and picks the
    // entry.
    glbSettings->TypeEncoder = c.encoder;
    glbSettings->RecordProfile = c.profile;
    CCfgAnalogDigitalDlg page;
    page.OnInitDialog();
    auto* list = qobject_cast<QComboBox*>(page.Control(1307));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(EntriesOf(list), c.entries);
    EXPECT_EQ(page.GetSelectedResolution(), c.selected);
  }
}

TEST_F(CfgPageContentTest, VideoPageShowsTheModeInEffectNotTheStoredOne) {
  // Values 1 to 3 have names of their own; 0 and the out-of-range 7 both read as "none".
  const struct {
    int current;
    const char* key;
  } cases[] = {{1, "IDS_DEINTERLACE_AUTO"}, {2, "IDS_DEINTERLACE_BOB"},
               {3, "IDS_DEINTERLACE_WEAVE"}, {0, "IDS_DEINTERLACE_NONE"},
               {7, "IDS_DEINTERLACE_NONE"}};
  // The stored mode stays at 2 through all cases while the mode in effect changes, so the label
  // and the radio buttons can be told apart.
  glbSettings->Deinterlace = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    glbSettings->m_nDeinterlaceCurrent = c.current;
    CCfgDDrawDlg page(glbSettings->ProgramServices());
    page.OnInitDialog();
    auto* label = qobject_cast<QLabel*>(page.Control(IDC_CFG_DEINT_CURRENT));
    ASSERT_NE(label, nullptr);
    const std::string text = label->text().toStdString();
    // rfind with start position 0 can match only at the beginning, which makes this a "starts
    // with" test. The next line compares the end of the text with the mode's name.
    EXPECT_EQ(text.rfind("Current mode:", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - Text(c.key).size()), Text(c.key)) << text;
    EXPECT_TRUE(page.Deinterlace(2)->isChecked()) << "the radios show the stored choice";
  }
}

TEST_F(CfgPageContentTest, RendererThreeOrTheOverlayMixerDisablesDeinterlacing) {
  // Gathers the enabled state of the group, the current mode label and the three mode buttons, in
  // that order, so that one comparison shows whether they switch together.
  auto deinterlaceEnabled = [](CCfgDDrawDlg& page) {
    std::vector<bool> enabled;
    for (UINT id : {UINT(IDC_CFG_DEINT_GROUP), UINT(IDC_CFG_DEINT_CURRENT)})
      enabled.push_back(page.Control(id)->isEnabled());
    for (int mode = 1; mode <= 3; ++mode) enabled.push_back(page.Deinterlace(mode)->isEnabled());
    return enabled;
  };
  // The 5 is the number of controls the lambda gathers: two ids plus three modes. Adding a control
  // there means changing it here.
  const std::vector<bool> on(5, true), off(5, false);
  glbSettings->OverlayMixer = 0;
  glbSettings->VideoRender = 3;
  {
    CCfgDDrawDlg page(glbSettings->ProgramServices());
    page.OnInitDialog();
    EXPECT_TRUE(page.Renderer(3)->isChecked());
    EXPECT_EQ(page.m_nRenderer, 3);
    // Stored renderer 3 does not disable the group when the page opens; only choosing it by a
    // click does, as the steps below show.
    EXPECT_EQ(deinterlaceEnabled(page), on) << "enabled at start, also for renderer 3";
    page.Renderer(1)->click();
    EXPECT_EQ(page.m_nRenderer, 1);
    EXPECT_EQ(deinterlaceEnabled(page), on);
    page.Renderer(3)->click();
    EXPECT_EQ(page.m_nRenderer, 3);
    EXPECT_EQ(deinterlaceEnabled(page), off);
    // Leaving renderer 3 enables the group again, so the disabling is not permanent.
    page.Renderer(2)->click();
    EXPECT_EQ(deinterlaceEnabled(page), on);
  }
  glbSettings->OverlayMixer = 1;
  CCfgDDrawDlg page(glbSettings->ProgramServices());
  page.OnInitDialog();
  // With the overlay mixer on, no renderer button is checked although VideoRender was set to 3,
  // and the page reports renderer 2 instead.
  for (int choice = 1; choice <= 3; ++choice) EXPECT_FALSE(page.Renderer(choice)->isChecked());
  EXPECT_EQ(page.m_nRenderer, 2);
  EXPECT_EQ(deinterlaceEnabled(page), off);
  page.Renderer(1)->click();
  EXPECT_EQ(page.m_nRenderer, 1);
  // Renderer 1 enabled the group in the first half. Here it stays disabled, so the overlay mixer
  // is reason enough by itself.
  EXPECT_EQ(deinterlaceEnabled(page), off);
}

TEST_F(CfgPageContentTest, VideoDecoderPagesNeedADecodingGraph) {
  FakeGraph digital(GRAPH_DIGITAL), network(GRAPH_NETWORK), analog(GRAPH_ANALOG);
  // Only the digital graph reports H.264, so the network case can show the two buttons being
  // decided separately.
  digital.m_h264 = TRUE;
  const struct {
    FakeGraph* graph;
    bool video, h264;
  } cases[] = {{nullptr, false, false},
               {&digital, true, true},
               {&network, true, false},
               {&analog, false, false}};
  for (const auto& c : cases) {
    // The first case has no graph, so the trace must not read its type.
    SCOPED_TRACE(c.graph ? c.graph->m_type : 0);
    // The graph is made current before the page is built, because OnInitDialog decides which
    // buttons are enabled.
    UseGraph(c.graph);
    CCfgDDrawDlg page(glbSettings->ProgramServices());
    page.OnInitDialog();
    EXPECT_EQ(page.Control(IDC_CFG_VIDEO_DECODER_PAGE)->isEnabled(), c.video);
    EXPECT_EQ(page.Control(IDC_CFG_H264_DECODER_PAGE)->isEnabled(), c.h264);
  }
  UseGraph(&digital);
  CCfgDDrawDlg page(glbSettings->ProgramServices());
  page.OnInitDialog();
  page.OnDecoderPage("H.264 Decoder");
  // The fake graph records each call as text, here the method's name followed by the filter name
  // the page passed on.
  EXPECT_EQ(digital.m_calls, std::vector<std::string>{"ShowFilterPropertyPage H.264 Decoder"});
  // The graph is exchanged under the open page, which shows that OnDecoderPage looks up the
  // current graph at the moment of the call. A network graph enables the video button, yet the
  // request ends in a beep and does not reach the graph.
  UseGraph(&network);
  page.OnDecoderPage("Video Decoder");
  EXPECT_EQ(m_beeps, 1) << "the pages belong to a digital graph";
  EXPECT_TRUE(network.m_calls.empty());
}

TEST_F(CfgPageContentTest, DecoderListsShowTheirEntriesInReverseAndStoreAChoiceAtOnce) {
  // The four settings belong to lists 0 to 3 in this order. Each has a different value, so a list
  // wired to the wrong setting would show up.
  glbSettings->TypeDecoder = 3;
  glbSettings->TypeH264Decoder = 7;  // matches no entry
  glbSettings->TypeSplitter = 1;
  glbSettings->TypeDemuxer = 0;
  CCfgDecoderDlg page;
  page.OnInitDialog();
  const struct {
    Entries entries;
    int selected;
  } lists[] = {
      {{{"Intervideo Zorb", 3}, {"Cyberlink Zorb", 2}, {"Cyberlink P-DVD", 1}, {"AUTO", 0}}, 3},
      {{{"MainConcept", 3}, {"Cyberlink Zorb", 2}, {"Cyberlink P-DVD", 1}, {"AUTO", 0}}, -1},
      {{{"InterVideo Zorb", 2}, {"Cyberlink", 1}, {"AUTO", 0}}, 1},
      {{{"Cyberlink Zorb", 2}, {"Cyberlink Special", 1}, {"AUTO", 0}}, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(EntriesOf(page.List(i)), lists[i].entries);
    const int selected = page.List(i)->currentIndex();
    // A list without a match has index -1. Reading the data there would give 0, the same as
    // "AUTO", so that case is mapped to -1 first.
    EXPECT_EQ(selected < 0 ? -1 : page.List(i)->itemData(selected).toInt(), lists[i].selected);
  }
  QComboBox* splitter = page.List(2);
  // setCurrentIndex alone does not emit activated, which Qt reserves for a choice by the user, so
  // the test raises it itself. Index 0 is the last entry by value because the list is reversed,
  // hence the 2 stored below.
  splitter->setCurrentIndex(0);
  emit splitter->activated(0);
  EXPECT_EQ(glbSettings->TypeSplitter, 2) << "stored when chosen, before any OK";
  EXPECT_EQ(glbSettings->TypeH264Decoder, 7) << "lists not chosen in keep their settings";
}

TEST_F(CfgPageContentTest, AudioHostListStartsWithTheFixedEntriesAndKeepsAStrangerHost) {
  glbSettings->LircHostAddress = "127.0.0.1";
  glbSettings->LircHostPort = 1234;
  {
    CCfgAudioDlg page(glbSettings->ProgramServices());
    page.OnInitDialog();
    QComboBox* hosts = page.HostList();
    // The number of further entries depends on the machine's network adapters, so only the two
    // fixed ones are counted on.
    ASSERT_GE(hosts->count(), 2);
    // m_arrAdapters runs parallel to the list: element i describes item i, and the loop below
    // relies on it.
    ASSERT_EQ(size_t(hosts->count()), page.m_arrAdapters.size());
    EXPECT_EQ(hosts->itemText(0), "Default");
    EXPECT_EQ(hosts->itemText(1), "127.0.0.1    (LocalHost)");
    for (int i = 2; i < hosts->count(); ++i) {
      const auto& entry = page.m_arrAdapters[size_t(i)];
      EXPECT_EQ(hosts->itemText(i).toStdString(), entry.address + "    (" + entry.name + ")");
    }
    EXPECT_EQ(hosts->currentIndex(), 1);
    EXPECT_EQ(page.PortEdit()->text(), "1234");
    // isVisibleTo tells whether the list would appear if the page were shown, so this works
    // without opening a window.
    EXPECT_FALSE(hosts->isVisibleTo(&page)) << "filled, never shown";
    // The button changes only the page's controls; the default address and port reach the settings
    // through ApplyAudio.
    page.OnBnClickedDefault();
    EXPECT_EQ(hosts->currentIndex(), 0);
    page.m_nAudioChannels = 2;
    page.ApplyAudio();
    EXPECT_EQ(glbSettings->LircHostAddress, "0.0.0.0");
    EXPECT_EQ(glbSettings->LircHostPort, 8765);
    EXPECT_EQ(glbSettings->AudioChannels, 1) << "2 channels is no valid choice";
  }
  glbSettings->LircHostAddress = "192.0.2.7";  // a host elsewhere
  CCfgAudioDlg page(glbSettings->ProgramServices());
  page.OnInitDialog();
  // An address that matches no entry gets an entry of its own, marked as stored. Applying the
  // untouched page then writes the same address back instead of replacing it with one from the
  // list.
  EXPECT_EQ(page.HostList()->currentText(), "192.0.2.7    (stored)");
  page.ApplyAudio();
  EXPECT_EQ(glbSettings->LircHostAddress, "192.0.2.7");
}

TEST_F(CfgPageContentTest, AudioDecoderPageNeedsADecodingGraph) {
  FakeGraph network(GRAPH_NETWORK), play(GRAPH_PLAY);
  // One graph type that enables the button and one that does not; both pairs must have the same
  // type for the initializer list to compile.
  for (auto [graph, enabled] : {std::pair{&network, true}, std::pair{&play, false}}) {
    UseGraph(graph);
    CCfgAudioDlg page(glbSettings->ProgramServices());
    page.OnInitDialog();
    EXPECT_EQ(page.Control(IDC_CFG_CONFIGURE_AC3)->isEnabled(), enabled) << graph->m_type;
  }
  UseGraph(&network);
  CCfgAudioDlg page(glbSettings->ProgramServices());
  page.OnInitDialog();
  page.OnBnClickedConfigureAc3();
  EXPECT_EQ(network.m_calls, std::vector<std::string>{"ShowFilterPropertyPage Audio Decoder"});
  // Taking the graph away while the page is open leads to a beep, since the handler asks for the
  // current graph again when it is called.
  UseGraph(nullptr);
  page.OnBnClickedConfigureAc3();
  EXPECT_EQ(m_beeps, 1);
}

}  // namespace
}  // namespace cfg_test
