// The settings dialog: every page's values reach the settings only through OK, in their
// stored form, and Cancel keeps them.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include "settings/ParamDevice.h"
#include "settings/pages/CfgAnalogDigitalDlg.h"
#include "settings/pages/CfgAudioDlg.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/pages/CfgDDrawDlg.h"
#include "settings/pages/CfgDiseqcDlg.h"
#include "settings/pages/CfgDlg.h"
#include "settings/pages/CfgGeneralDlg.h"
#include "settings/pages/CfgLayoutDlg.h"
#include "settings/pages/CfgRecordOptionsDlg.h"
#include "settings/pages/CfgRemoteDlg.h"
#include "settings/pages/CfgSelectRegionDlg.h"
#include "settings/pages/XTabCtrl.h"
#include "tests/settings/CfgTestSupport.h"

namespace cfg_test {
namespace {

// Runs the complete settings dialog without showing it and compares glbSettings before and after.
// OnInitDialog creates the pages and fills them from the settings, the tests change controls
// through the page pointers, and accept() copies the values back while reject() drops them.
// Receivers, settings and m_nStartPageID must be set before OnInitDialog, since they decide which
// pages exist and which one opens. A page that does not apply has a null pointer, so tests check
// the conditional ones before using them.
class CfgDlgTest : public CfgTest {
 protected:
  // A tuner name in the analog part is enough to make the dialog create its analog page. Without a
  // receiver m_pAnalogDlg stays null and ChangeEveryPage would crash, so call this before
  // OnInitDialog.
  void AddHybridReceiver() {
    auto device = std::make_unique<CParamDevice>();
    std::snprintf(device->m_Analog.szTunerName, DeviceParam::NAME_SIZE, "analog tuner");
    glbSettings->AddDevice(std::move(device));
  }
  // Changes one control of every page that the OK step copies.
  static void ChangeEveryPage(CCfgDlg& dialog) {
    dialog.m_pLayoutDlg->SortList()->setCurrentIndex(0);
    dialog.m_pLayoutDlg->OsdList()->setCurrentIndex(3);
    // Slot 3 is the playlist folder. It is written straight into the page's array, which the OK
    // step copies from.
    dialog.m_pRecordDlg->m_strFolders[3] = "/media/lists/";
    dialog.m_pRecordDlg->FormatList()->setCurrentIndex(1);
    // setCurrentIndex does not send activated, so the signal a user's choice would cause is
    // emitted by hand.
    dialog.m_pRecordDlg->FormatList()->activated(1);
    static_cast<QCheckBox*>(dialog.m_pAudioDlg->Controls().Find(1156))->click();
    dialog.m_pDDrawDlg->Renderer(1)->click();
    dialog.m_pDDrawDlg->Deinterlace(3)->click();
    static_cast<QCheckBox*>(dialog.m_pGeneralDlg->Controls().Find(1452))->click();
    static_cast<QCheckBox*>(dialog.m_pAnalogDlg->Controls().Find(1303))->click();
    static_cast<QRadioButton*>(dialog.m_pAnalogDlg->Controls().Find(1132))->click();
  }
};

TEST_F(CfgDlgTest, PagesCopyTheirValuesOnlyOnOk) {
  AddHybridReceiver();
  CBDASettings& s = *glbSettings;
  // Each start value differs from what ChangeEveryPage selects, so a copied value cannot be
  // mistaken for an untouched one.
  s.SortList = 1;
  s.TimeOSD = 0;
  s.Playlist = "/home/lists/";
  s.RecordFormat = 0;
  s.UseMixerLine = 1;
  s.VideoRender = 2;
  s.Deinterlace = 1;
  s.DisablePS = 1;
  s.VideoInput = 0x12;  // composite off, S-Video on, a bit of its own
  s.TunerInput = 0;
  {
    CCfgDlg dialog(glbSettings->ProgramServices());
    dialog.OnInitDialog();
    ASSERT_NE(dialog.m_pAnalogDlg, nullptr);
    ChangeEveryPage(dialog);
    // The same changes are made as in the accepted run below, so the closing step is the sole
    // difference between the two.
    dialog.reject();
  }
  EXPECT_EQ(s.SortList, 1);
  EXPECT_EQ(s.TimeOSD, 0);
  EXPECT_EQ(s.Playlist, "/home/lists/");
  EXPECT_EQ(s.UseMixerLine, 1);
  EXPECT_EQ(s.VideoRender, 2);
  EXPECT_EQ(s.DisablePS, 1);
  EXPECT_EQ(s.VideoInput, 0x12);

  // A new dialog reads the settings afresh, so the toggles start again from the stored values and
  // not from the cancelled ones.
  CCfgDlg dialog(glbSettings->ProgramServices());
  dialog.OnInitDialog();
  ChangeEveryPage(dialog);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(s.SortList, 0);
  // The two change flags report which settings differ from before OK. The playlist folder counts
  // as a record path, so changing that one folder is enough for the second flag.
  EXPECT_EQ(dialog.m_bSortListChanged, 1);
  EXPECT_EQ(s.TimeOSD, 3);
  EXPECT_EQ(s.Playlist, "/media/lists/");
  EXPECT_EQ(dialog.m_bRecordPathChanged, 1);
  EXPECT_EQ(s.RecordFormat, 1);
  EXPECT_EQ(s.UseMixerLine, 0);
  EXPECT_EQ(s.VideoRender, 1);
  EXPECT_EQ(s.Deinterlace, 3);
  EXPECT_EQ(s.DisablePS, 0);
  // The click adds the composite bit and leaves the others alone: 0x12 | 0x01 = 0x13. Rebuilding
  // the value from the two known inputs would lose the 0x10.
  EXPECT_EQ(s.VideoInput, 0x13);
  EXPECT_EQ(s.TunerInput, 1);
}

// Opening and confirming without a change gives every value back as it was stored, the odd
// ones too.
TEST_F(CfgDlgTest, UnchangedPagesRoundTripTheirSettings) {
  AddHybridReceiver();
  CBDASettings& s = *glbSettings;
  // The values must be in place before OnInitDialog, which is where the controls pick them up.
  s.SaveListAllways = 0; s.FontSize = 4; s.LogTraces = 0; s.AutoPlayNextFile = 1;
  s.TimeOSD = 2; s.AlphaOSD = 60; s.SortList = 0;
  s.Video = "/rec/video/"; s.Audio = "/rec/audio/"; s.Picture = "/rec/pic/";
  s.Playlist = "/rec/lists/"; s.SplitSizeMB = 2000; s.TVPicShowMode = 2; s.RecordFormat = 1;
  s.UseMixerLine = 0; s.RenderDolby = 1; s.RecordDolby = 1; s.AudioChannels = 6;
  s.LircHostAddress = "192.0.2.77"; s.LircHostPort = 9000;
  s.VideoRender = 3; s.Deinterlace = 2; s.DisablePS = 0;
  s.CountryIdx = 12; s.RecordProfile = 0; s.VideoInput = 1; s.TunerInput = 1;
  CCfgDlg dialog(glbSettings->ProgramServices());
  dialog.OnInitDialog();
  // Confirmed with no control touched. Each value still passes through its control and back, so
  // one that a control cannot represent would come out changed.
  dialog.accept();
  EXPECT_EQ(s.SaveListAllways, 0); EXPECT_EQ(s.FontSize, 4); EXPECT_EQ(s.AutoPlayNextFile, 1);
  EXPECT_EQ(s.TimeOSD, 2); EXPECT_EQ(s.AlphaOSD, 60); EXPECT_EQ(s.SortList, 0);
  EXPECT_EQ(s.Video, "/rec/video/"); EXPECT_EQ(s.Picture, "/rec/pic/");
  EXPECT_EQ(s.SplitSizeMB, 2000); EXPECT_EQ(s.TVPicShowMode, 2); EXPECT_EQ(s.RecordFormat, 1);
  EXPECT_EQ(s.UseMixerLine, 0); EXPECT_EQ(s.RenderDolby, 1); EXPECT_EQ(s.AudioChannels, 6);
  // This address is not the local machine, so a page that writes a fixed local host on OK would be
  // caught here.
  EXPECT_EQ(s.LircHostAddress, "192.0.2.77") << "a remote WinLIRC host survives OK";
  EXPECT_EQ(s.LircHostPort, 9000);
  EXPECT_EQ(s.VideoRender, 3); EXPECT_EQ(s.Deinterlace, 2); EXPECT_EQ(s.DisablePS, 0);
  EXPECT_EQ(s.CountryIdx, 12); EXPECT_EQ(s.RecordProfile, 0); EXPECT_EQ(s.VideoInput, 1);
  EXPECT_EQ(s.TunerInput, 1);
  // Copying an equal value back must not count as a change, although the OK step did write the
  // settings.
  EXPECT_EQ(dialog.m_bSortListChanged, 0);
  EXPECT_EQ(dialog.m_bRecordPathChanged, 0);
}

TEST_F(CfgDlgTest, SplitSizeIsKeptTo16BitsAndToItsRange) {
  // The text is first cut to 16 bits: 65537 is 0x10001, which leaves 1. Whatever then lies outside
  // 1 to 4096 is stored as 4096, and so is an empty text.
  const struct {
    const char* text;
    int stored;
  } cases[] = {{"0", 4096}, {"-5", 4096}, {"5000", 4096}, {"4096", 4096}, {"1", 1},
               {"65537", 1}, {"", 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CCfgDlg dialog(glbSettings->ProgramServices());
    dialog.OnInitDialog();
    // Set after OnInitDialog, which would otherwise overwrite the text with the stored size. The
    // last case follows a stored 1, so its 4096 shows that an empty text does not keep the
    // previous value.
    dialog.m_pRecordDlg->Controls().SetControlText(1182, c.text);
    dialog.accept();
    EXPECT_EQ(glbSettings->SplitSizeMB, c.stored);
  }
}

TEST_F(CfgDlgTest, StartPageAndConditionalPages) {
  glbSettings->HasRemoteControl = 1;
  glbSettings->Visible = 1;
  // Pairs of start page id and expected tab index. Neither 0 nor 4711 matches a page, so both fall
  // back to the first tab.
  for (auto [start, expected] : {std::pair{0, 0}, std::pair{4711, 0}, std::pair{328, 7},
                                 std::pair{327, 1}}) {
    SCOPED_TRACE(start);
    CCfgDlg dialog(glbSettings->ProgramServices());
    // OnInitDialog selects the tab, so setting the id later would have no effect on it.
    dialog.m_nStartPageID = start;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.m_pDiseqcDlg, nullptr) << "no digital receiver";
    EXPECT_EQ(dialog.m_pRegionDlg, nullptr);
    EXPECT_EQ(dialog.m_pAnalogDlg, nullptr);
    ASSERT_NE(dialog.m_pRemoteDlg, nullptr);
    ASSERT_NE(dialog.m_pDecoderDlg, nullptr);
    // The tab count and the indexes hold for a dialog without any receiver; a network page in
    // front shifts them by one.
    EXPECT_EQ(dialog.TabCtrl()->GetTabCount(), 11);
    EXPECT_EQ(dialog.TabCtrl()->currentIndex(), expected);
    if (start == 328) {
      EXPECT_EQ(dialog.TabCtrl()->currentWidget(), dialog.m_pKeyboardDlg);
    }
  }
}

TEST_F(CfgDlgTest, LanguageAndTraceOutputFollowTheLayoutPage) {
  glbSettings->TraceLevel = 3;
  glbTraceLevel = 3;
  {
    CCfgDlg dialog(glbSettings->ProgramServices());
    dialog.OnInitDialog();
    // The dialog is never shown, so isVisible would be false for every control. isVisibleTo asks
    // whether the list would appear if its page did.
    EXPECT_FALSE(dialog.m_pLayoutDlg->LanguageList()->isVisibleTo(dialog.m_pLayoutDlg))
        << "one language: no choice";
    dialog.accept();
  }
  EXPECT_EQ(glbTraceLevel, 3) << "no log file and TraceLevel 3 keep the level";
  EXPECT_EQ(glbLangMaster.GetCurLanguage(), 0);
  CCfgDlg dialog(glbSettings->ProgramServices());
  dialog.OnInitDialog();
  // Turns the log file on. That raises the level to 6 even though TraceLevel is still 3.
  static_cast<QCheckBox*>(dialog.m_pLayoutDlg->Controls().Find(1215))->click();
  dialog.accept();
  EXPECT_EQ(glbTraceLevel, 6);
  EXPECT_EQ(glbLogTraces, 1);
}

// The satellite receiver's DiSEqC page comes first; its refusal keeps the dialog open before
// any other page is copied, and Cancel gives back the sending option it changed at once. Cable
// and terrestrial receivers get the region page.
TEST_F(CfgDlgTest, NetworkTypePageRunsFirstAndMayRefuseOk) {
  auto device = std::make_unique<CParamDevice>();
  std::snprintf(device->m_Digital.szCaptureName, DeviceParam::NAME_SIZE, "capture");
  device->m_Digital.nNetworkType = 1;
  glbSettings->AddDevice(std::move(device));
  // The type is set on the receiver and in the settings; the loop at the end shows that the latter
  // chooses the page.
  glbSettings->m_nNetworkType = 1;
  glbSettings->DiseqcMode = 0;
  {
    CCfgDlg dialog(glbSettings->ProgramServices());
    dialog.m_nStartPageID = 327;
    dialog.OnInitDialog();
    ASSERT_NE(dialog.m_pDiseqcDlg, nullptr);
    EXPECT_EQ(dialog.m_pRegionDlg, nullptr);
    EXPECT_EQ(dialog.TabCtrl()->indexOf(dialog.m_pDiseqcDlg), 0);
    // Compared by widget because the DiSEqC page at index 0 moves the record page along.
    EXPECT_EQ(dialog.TabCtrl()->currentWidget(), dialog.m_pRecordDlg);
    const platform::ControlTable& page = dialog.m_pDiseqcDlg->Controls();
    // The page is put into DiSEqC mode before row 1 is used, so the refusal comes from the missing
    // satellite.
    static_cast<QAbstractButton*>(page.Find(IDC_DISEQC_MODE_DISEQC))->click();
    // No satellite lists beside the test program: a used row has no satellite, which the page
    // refuses.
    auto* use = static_cast<QAbstractButton*>(page.Find(IDC_DISEQC_LNB1_USE));
    if (!use->isChecked()) use->click();
    EXPECT_EQ(static_cast<QComboBox*>(page.Find(IDC_DISEQC_LNB1_SAT))->currentIndex(), -1);
    static_cast<QAbstractButton*>(page.Find(IDC_DISEQC_DISEQC12))->click();
    EXPECT_EQ(glbSettings->DiseqcMode, 1) << "the sending option applies at once";
    // A harmless change on a later page. If it reached SortList, the OK step would have gone on
    // past the refusal.
    dialog.m_pLayoutDlg->SortList()->setCurrentIndex(0);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << "the DiSEqC page refused";
    EXPECT_EQ(glbSettings->SortList, 1) << "nothing after the refusal ran";
    // The refused dialog is still open and can be cancelled. The page remembered mode 0 when it
    // was created, and that value is written back over the 1.
    dialog.reject();
    EXPECT_EQ(glbSettings->DiseqcMode, 0);
  }
  // The receiver added above still says type 1, yet the DiSEqC page is gone, so the choice follows
  // m_nNetworkType in the settings.
  for (int type : {2, 3}) {
    glbSettings->m_nNetworkType = type;
    CCfgDlg dialog(glbSettings->ProgramServices());
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.m_pDiseqcDlg, nullptr);
    ASSERT_NE(dialog.m_pRegionDlg, nullptr) << type;
    EXPECT_EQ(dialog.TabCtrl()->indexOf(dialog.m_pRegionDlg), 0);
    // The region page also runs in front of the others, but with nothing changed it lets OK
    // through.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
}

}  // namespace
}  // namespace cfg_test
