/*
 * Builds the bar from two tables, one of buttons and one of their on and off pictures, then keeps
 * the tooltip texts and the places of the right-hand groups up to date. Each new volume or seek
 * text goes to the ordinary and the live tooltip alike, and SuppressToolTip holds the ordinary one
 * back while a live button is held. The live tooltip goes off when the last held button is
 * released and comes on again through ActivateLiveTip or UpdateSeekTips. A resize first moves the
 * groups, then hides what runs into the sound group.
 */
#include "app/WindowBar.h"

#include <QFile>
#include <QIcon>
#include <QResizeEvent>
#include <ctime>

#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "seams/FilterGraph.h"
#include "resources/pictures/Pictures.h"
#include "settings/BDASettings.h"
#include "settings/DisplayText.h"
#include "settings/ProgramServices.h"
#include "ui/WinXPButton.h"

namespace {

using B = BarButton;

// The template: 612 × 31 dialog units.
constexpr int kWidth = 612;
constexpr int kHeight = 31;

// Neighbours have to add up in template units: 2113 and 2114 are 15 wide at 126 and 141 and end at
// 156, where 2103 starts, so together they fill the place of the 30 wide record button. The
// methods fetch buttons by the ids of the header's enum, so a number changed here must change
// there too.
constexpr BarButton kButtons[] = {
    {2126, 0, 0, 15, 30, 0, 0, B::SPACER, 0, false, false, false},
    {2101, 14, 0, 99, 30, 0, 0, B::BEEP, 0, false, false, false},
    {2127, 112, 0, 15, 30, 0, 0, B::SPACER, 0, false, false, false},
    {2102, 126, 0, 30, 30, 238, 237, B::COMMAND, CMD_RECORDONOFF, false, false, false},
    {2115, 126, 0, 30, 30, 237, 238, B::COMMAND, CMD_RECORDONOFF, true, false, false},
    {2113, 126, 0, 15, 30, 352, 351, B::COMMAND, CMD_SEEKRW, true, false, false},
    {2114, 141, 0, 15, 30, 350, 349, B::COMMAND, CMD_SEEKFW, true, false, false},
    {2103, 156, 0, 30, 30, 208, 207, B::COMMAND, CMD_PLAYPLAY, false, false, false},
    {2104, 186, 0, 30, 30, 236, 235, B::COMMAND, CMD_PAUSEONOFF, false, false, false},
    {2105, 216, 0, 30, 30, 276, 275, B::COMMAND, CMD_PLAYSTOP, false, false, false},
    {2121, 246, 0, 30, 30, 410, 411, B::COMMAND, CMD_TIMESHIFT, false, false, false},
    {2125, 246, 0, 30, 30, 411, 410, B::COMMAND, CMD_TIMESHIFT, true, false, false},
    {2122, 307, 0, 16, 30, 0, 0, B::SPACER, 0, false, false, false},
    {2106, 323, 0, 30, 30, 342, 273, B::COMMAND, CMD_TOGGLEMUTE, false, false, false},
    {2107, 353, 0, 15, 30, 278, 279, B::COMMAND, CMD_VOLUMEDOWN_BUTTON, false, false, false},
    {2108, 368, 0, 15, 30, 280, 277, B::COMMAND, CMD_VOLUMEUP_BUTTON, false, false, false},
    {2123, 384, 0, 16, 30, 0, 0, B::SPACER, 0, false, false, false},
    {2117, 412, 2, 14, 14, 412, 413, B::COMMAND, CMD_PIPA, false, true, true},
    {2118, 424, 2, 14, 14, 419, 418, B::COMMAND, CMD_PIPD, false, true, true},
    {2119, 412, 14, 14, 14, 414, 415, B::COMMAND, CMD_PIPB, false, true, true},
    {2120, 424, 14, 14, 14, 416, 417, B::COMMAND, CMD_PIPC, false, true, true},
    {2116, 437, 0, 15, 30, 408, 409, B::COMMAND, CMD_STOPPIP, false, true, true},
    {2124, 460, 0, 30, 30, 0, 0, B::SPACER, 0, false, false, false},
    {2109, 489, 0, 30, 30, 309, 307, B::COMMAND, CMD_FULLONOFF, false, false, false},
    {2110, 519, 0, 30, 30, 251, 250, B::COMMAND, CMD_MAINONTOPONOFF, false, false, false},
    {2111, 549, 0, 30, 30, 247, 246, B::ACTION, 0, false, false, false},
    {2112, 579, 0, 30, 30, 245, 244, B::ACTION, 0, false, false, false},
};

// Off pair, on pair.
constexpr ButtonStates kStates[] = {
    {2103, 208, 207, 208, 629},  // playing
    {2104, 236, 235, 236, 630},  // paused
    {2105, 276, 275, 276, 631},  // stopped
    {2106, 342, 273, 273, 342},  // muted
    {2110, 251, 250, 251, 626},  // on top
    {2112, 245, 244, 628, 627},  // maximised: the restore picture
    {2117, 412, 413, 412, 632}, {2119, 414, 415, 414, 633},  // slot with a graph
    {2120, 416, 417, 416, 634}, {2118, 419, 418, 419, 635},
};

// The buttons that keep to the right edge, in the order they are moved, and the ones among them
// hidden one by one when they run into the sound group.
constexpr UINT kWindowGroup[] = {2112, 2111, 2110, 2109, 2124};
constexpr UINT kPipGroup[] = {2117, 2119, 2120, 2118, 2116};
// The picture-in-picture group goes when it comes this close to the sound group.
constexpr int kPipMargin = 30;

// The logo pictures: built in, and their drawn size.
constexpr UINT kLogoHover = 201;
constexpr UINT kLogoIdle = 200;
const QSize kLogoSize(128, 32);

// The live tools and their first texts.
struct LiveTool {
  UINT id;
  const char* text;
};
// The one list behind the live tooltip: its buttons are registered and connected in the
// constructor, polled by AnyLiveButtonHeld and matched by SuppressToolTip. The texts stand until
// the first volume or seek update replaces them.
constexpr LiveTool kLiveTools[] = {
    {2107, "Volume"}, {2108, "Volume"}, {2114, "Forward"}, {2113, "Rewind"}};

// Label "Volume" and value "40" give "Volume (40)"; an empty value leaves "Volume ()".
std::string Format(const std::string& label, const std::string& value) {
  return label + " (" + value + ")";
}

}  // namespace

// AddButtons has to come first, because the live tools and LoadLogo fetch their buttons by id.
CWindowBar::CWindowBar(CProgramServices& services, IMainFrame* frame, QWidget* parent)
    : CColorBar(services, frame, kWidth, kHeight, parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  AddButtons(kButtons, kStates);
  m_liveTip.Activate(false);
  for (const LiveTool& tool : kLiveTools) {
    CWinXPButton* button = GetButton(tool.id);
    m_liveTip.AddTool(button, tool.text);
    connect(button, &CWinXPButton::pressed, this, [this] { m_liveTip.Refresh(); });
    connect(button, &CWinXPButton::released, this, [this] { OnLiveButtonReleased(); });
  }
  m_liveTip.Activate(true);
  Localize("DLG_IDR_TOP_DLG_BAR");
  // Without settings the folder is empty, and the logo files are then looked for in the working
  // directory.
  LoadLogo(glbSettings ? glbSettings->GetProgramFolder() : std::string());
}

// The file names are appended to the folder as it stands, so it must end with a separator.
// SetIcons takes the hovered picture before the one at rest.
void CWindowBar::LoadLogo(const std::string& folder) {
  const std::string idle = folder + "Logo1.ico";
  const std::string hover = folder + "Logo2.ico";
  CWinXPButton* logo = GetButton(IDC_LOGO);
  if (QFile::exists(QString::fromStdString(idle)) && QFile::exists(QString::fromStdString(hover))) {
    logo->SetIcons(QIcon(QString::fromStdString(hover)), QIcon(QString::fromStdString(idle)),
                   kLogoSize);
    return;
  }
  logo->SetIcons(LoadPicture(kLogoHover), LoadPicture(kLogoIdle), kLogoSize);
  TraceError("Logo1: %s not found!\nLogo2: %s not found!", idle.c_str(), hover.c_str());
}

// Both tooltips get the same text, so the value does not change when one takes over from the
// other.
void CWindowBar::UpdateVolumeTips(int volume) {
  const std::string value = std::to_string(volume);
  const std::string up = Format(glbLangMaster.LocalizeString("IDS_VOLUME_UP"), value);
  const std::string down = Format(glbLangMaster.LocalizeString("IDS_VOLUME_DOWN"), value);
  m_liveTip.UpdateTipText(GetButton(IDC_VOLUME_UP), up);
  m_liveTip.UpdateTipText(GetButton(IDC_VOLUME_DOWN), down);
  SetToolTipText(IDC_VOLUME_UP, up);
  SetToolTipText(IDC_VOLUME_DOWN, down);
}

void CWindowBar::UpdateSeekTips(const std::string& position) {
  std::string value = position;
  if (value.empty() && glbSettings) glbSettings->GetGraphPosition(value);
  const std::string forward = Format(glbLangMaster.LocalizeString("IDS_PLAY_FORWARD"), value);
  const std::string rewind = Format(glbLangMaster.LocalizeString("IDS_PLAY_REWIND"), value);
  SetToolTipText(IDC_FORWARD, forward);
  SetToolTipText(IDC_REWIND, rewind);
  m_liveTip.UpdateTipText(GetButton(IDC_FORWARD), forward);
  m_liveTip.UpdateTipText(GetButton(IDC_REWIND), rewind);
  // The release of the last held button switched the live tooltip off; without this a later seek
  // would update a text that stays hidden.
  m_liveTip.Activate(true);
}

std::string CWindowBar::GetRecordTip() const {
  IFilterGraph* graph = glbSettings ? m_services.GetCurrentGraph(FALSE) : nullptr;
  if (!graph || !graph->IsRecording()) return {};
  const DWORD milliseconds = graph->GetRecordTime();
  // Only an exact 0 counts as not started: 1 to 999 ms already show as 00:00:00.
  if (milliseconds == 0) return {};
  // The recording time as a clock time of the day that many seconds after midnight.
  const std::time_t seconds = std::time_t(milliseconds / 1000);
  std::tm clock{};
  // UTC keeps the local time zone out of the result: 3725900 ms become 3725 s and read 01:02:05.
  gmtime_r(&seconds, &clock);
  char time[16];
  std::strftime(time, sizeof time, "%H:%M:%S", &clock);
  // The time prefix is part of the text handed over, so it uses up some of the RECORD_TIP_PATH
  // characters.
  return ShortenPath("( " + std::string(time) + " ) " + graph->GetRecordFileName(),
                     RECORD_TIP_PATH);
}

// Either record button may be the one on show, so both ids get the recording's tip; when that is
// empty the base class supplies the usual text.
std::string CWindowBar::ToolTipText(UINT id) const {
  if (id == IDC_RECORD || id == IDC_RECORD_BLINK) {
    std::string tip = GetRecordTip();
    if (!tip.empty()) return tip;
  }
  return CColorBar::ToolTipText(id);
}

bool CWindowBar::AnyLiveButtonHeld() const {
  for (const LiveTool& tool : kLiveTools)
    if (GetButton(tool.id)->IsHeld()) return true;
  return false;
}

// One held button silences the ordinary tooltips of all the live tools, not just its own; other
// buttons keep theirs.
bool CWindowBar::SuppressToolTip(UINT id) const {
  // While a live button is held its value shows in the live tooltip instead.
  for (const LiveTool& tool : kLiveTools)
    if (tool.id == id) return AnyLiveButtonHeld();
  return false;
}

// With two live buttons down, releasing one leaves the tooltip on for the other.
void CWindowBar::OnLiveButtonReleased() {
  if (!AnyLiveButtonHeld()) m_liveTip.Activate(false);
}

void CWindowBar::ActivateLiveTip(BOOL on) { m_liveTip.Activate(on != FALSE); }

// Volume up is asked first and wins when both are held.
int CWindowBar::HeldVolumeStep() const {
  if (GetButton(IDC_VOLUME_UP)->IsHeld()) return 1;
  return GetButton(IDC_VOLUME_DOWN)->IsHeld() ? -1 : 0;
}

void CWindowBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int space = GetSpaceAfter(GetButton(IDC_MAXIMIZE), 1);
  // Both groups shift by the same amount, which keeps the distance between them. With no space to
  // make up nothing moves and the refresh does not run, but the overlap tests below still do.
  if (space != 0) {
    for (UINT id : kWindowGroup) MoveControlBy(GetButton(id), space, 0, TRUE);
    for (UINT id : kPipGroup) MoveControlBy(GetButton(id), space, 0, TRUE);
    if (m_pipRefresh) m_pipRefresh();
  }
  const CWinXPButton* sound = GetButton(IDC_SPACER_VOLUME);
  // Tested after the moves, since the new positions decide. Each window button is judged by
  // itself, so a narrow bar loses only those that reach the sound group's spacer.
  for (UINT id : kWindowGroup)
    if (IsOverlapping(sound, GetButton(id), 1, 0)) GetButton(id)->hide();
  // 2117 speaks for its whole group: it stands at the group's left edge, x 412 in the template,
  // together with 2119.
  if (IsOverlapping(sound, GetButton(IDC_PIP_A), 1, kPipMargin))
    for (UINT id : kPipGroup) GetButton(id)->hide();
}
