/*
 * Builds a fixed-width column of buttons from constant tables and rearranges it whenever its size
 * changes. The tables give the buttons their places, pictures and commands; the constructor hands
 * them to CColorBar, whose operations then find, move and show buttons by id. On a resize the
 * lower group is shifted as one block, and then buttons that meet the spacer under the dialog
 * buttons are hidden. The shift comes first because the overlap check has to see the new
 * positions.
 */
#include "app/LeftBar.h"

#include <QResizeEvent>

#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "ui/WinXPButton.h"

namespace {

using B = BarButton;

// The template: 32 × 470 dialog units.
constexpr int kWidth = 32;
// The lowest row starts at 437 and is 30 high, so it ends at 467, just inside this height.
constexpr int kHeight = 470;

// A row begins with id, x, y, width and height: 2031 and 2032 share the line at y 344, at x 0 and
// 15. ACTION rows carry command 0 because the frame supplies what their click does.
constexpr BarButton kButtons[] = {
    {2001, 0, 0, 30, 30, 218, 217, B::COMMAND, CMD_POWEROFF, false, true, false},
    {2012, 0, 30, 30, 30, 284, 283, B::ACTION, 0, false, true, false},
    {2019, 0, 60, 30, 15, 0, 0, B::SPACER, 0, false, false, false},
    {2002, 7, 76, 15, 15, 340, 242, B::COMMAND, CMD_DOCKONOFF, false, false, false},
    {2003, 0, 91, 15, 15, 314, 312, B::COMMAND, CMD_INFOONOFF, false, false, false},
    {2004, 15, 91, 15, 15, 316, 315, B::COMMAND, CMD_TREEONOFF, false, false, false},
    {2007, 7, 106, 15, 15, 464, 463, B::COMMAND, CMD_VIDEORENDERONOFF, false, false, false},
    {2005, 0, 133, 15, 15, 386, 385, B::COMMAND, CMD_EPG_GUID_ON, true, true, false},
    {2006, 15, 133, 15, 15, 388, 387, B::COMMAND, CMD_EPG_PAPER_ON, false, false, false},
    {2011, 7, 148, 15, 15, 216, 215, B::ACTION, 0, false, false, false},
    {2010, 0, 163, 30, 16, 0, 0, B::SPACER, 0, false, false, false},
    {2014, 0, 179, 30, 30, 293, 292, B::ACTION, 0, false, true, false},
    {2013, 0, 209, 30, 30, 337, 336, B::ACTION, 0, false, false, false},
    {2015, 0, 239, 30, 30, 224, 223, B::COMMAND, CMD_SEARCHDLG, false, true, false},
    {2016, 0, 269, 30, 30, 290, 289, B::COMMAND, CMD_PLAYDLG, false, false, false},
    {2017, 0, 299, 30, 15, 398, 399, B::COMMAND, CMD_CAMDLGONOFF, true, true, false},
    {2018, 0, 314, 30, 15, 0, 0, B::SPACER, 0, false, false, false},
    {2030, 0, 329, 30, 15, 311, 310, B::COMMAND, CMD_SETLASTITEM, false, false, false},
    {2031, 0, 344, 15, 15, 321, 319, B::COMMAND, CMD_SETPREVITEM, false, false, false},
    {2032, 15, 344, 15, 15, 318, 317, B::COMMAND, CMD_SETNEXTITEM, false, false, false},
    {2033, 0, 359, 30, 15, 0, 0, B::SPACER, 0, false, false, false},
    {2044, 0, 375, 15, 15, 435, 437, B::COMMAND, CMD_PLAYFILESONOFF, false, false, false},
    {2045, 15, 375, 15, 15, 432, 433, B::COMMAND, CMD_NETWORKONOFF, true, false, false},
    {2042, 0, 390, 15, 15, 362, 361, B::COMMAND, CMD_ANALOGONOFF, false, false, false},
    {2043, 15, 390, 15, 15, 301, 300, B::COMMAND, CMD_KEYONOFF, false, false, false},
    {2040, 0, 405, 15, 15, 303, 302, B::COMMAND, CMD_RADIOONOFF, false, false, false},
    {2041, 15, 405, 15, 15, 305, 304, B::COMMAND, CMD_TVONOFF, false, false, false},
    {2046, 0, 420, 15, 15, 464, 463, B::COMMAND, CMD_H264ONOFF, false, false, false},
    {2034, 0, 437, 30, 30, 347, 346, B::COMMAND, CMD_HEARTONOFF, false, false, false},
};

// The lower group, which keeps to the bottom of the bar, in the order it is moved.
constexpr UINT kLowerGroup[] = {2044, 2042, 2043, 2041, 2046, 2040, 2034, 2033, 2032, 2031, 2030};
// The buttons hidden while they run into the dialog group, in the order they are checked.
constexpr UINT kHideOrder[] = {2030, 2031, 2032, 2033, 2040, 2041,
                               2046, 2043, 2034, 2042, 2044, 2045};

// Off pair, on pair. A filter that is off shows its pair turned round.
constexpr ButtonStates kStates[] = {
    {2002, 623, 622, 340, 242},  // docked
    {2003, 314, 620, 314, 312},  // info pane shown
    {2004, 316, 621, 316, 315},  // channel list shown
    {2007, 463, 464, 464, 463},  // picture rendered
    {2012, 284, 283, 284, 624},  // sleep timer running
    {2017, 398, 625, 398, 399},  // module ready
    {2034, 346, 347, 347, 346}, {2040, 302, 303, 303, 302}, {2041, 304, 305, 305, 304},
    {2042, 361, 362, 362, 361}, {2043, 300, 301, 301, 300}, {2044, 437, 435, 435, 437},
    {2045, 433, 432, 432, 433}, {2046, 463, 464, 464, 463},
};

}  // namespace

CLeftBar::CLeftBar(CProgramServices& services, IMainFrame* frame, QWidget* parent)
    : CColorBar(services, frame, kWidth, kHeight, parent) {
  // The layout may give the bar any height, even less than the template's; resizeEvent fits the
  // buttons to it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
  AddButtons(kButtons, kStates);
  Localize("DLG_IDR_LEFT_DLG_BAR");
  ShowButton(IDC_NETWORK, FALSE);
}

// The heart button is the lowest of the group, so the space after it is the shift for the whole
// block: a space of 40 takes 2034 from 437 to 477 and 2030 from 329 to 369.
void CLeftBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int space = GetSpaceAfter(GetButton(IDC_HEART), 0);
  if (space != 0) {
    // The network filter has no use yet: it stays hidden.
    for (UINT id : kLowerGroup) MoveControlBy(GetButton(id), 0, space, TRUE);
    MoveControlBy(GetButton(IDC_NETWORK), 0, space, FALSE);
  }
  // In the template this spacer covers 314 to 329 and 2030 starts right below it. A shift of -20
  // puts 2030 at 309 and 2031 at 324, so both overlap and are hidden, while 2033 at 339 stays
  // clear.
  const CWinXPButton* dialogs = GetButton(IDC_SPACER_DIALOGS);
  for (UINT id : kHideOrder)
    if (IsOverlapping(dialogs, GetButton(id), 0, 0)) GetButton(id)->hide();
}
