// The main window's vertical bar at the left: close, sleep timer, panes, guide, teletext,
// dialogs, channel steps and the channel list filters. Its lower group of buttons stays at the
// bottom of the bar; buttons that would run into the dialog group are hidden until the bar is
// tall enough again.
//
// What the frame calls besides CColorBar's operations: nothing; it gives the bar the action of
// the buttons 2011 (teletext, or a beep while the teletext window is open), 2012 (sleep timer),
// 2013 (settings dialog on its first page) and 2014 (new job), shows the guide (2005) and CAM
// (2017) buttons, and sets the button states (SetButtonState): 2002 on = docked, 2003 and 2004
// on = pane shown, 2007 on = picture rendered, 2012 on = sleep timer running, 2017 on = module
// ready (off: no module), the filters 2034 and 2040 to 2046 on = filter on.
// Buttons 2001, 2005, 2012, 2014, 2015 and 2017 post the right-click message.
//
// GUI thread only.
#pragma once

#include "app/ColorBar.h"

class CLeftBar : public CColorBar {
 public:
  // Button ids.
  enum : UINT {
    IDC_CLOSE = 2001,
    IDC_DOCK = 2002,
    IDC_INFO = 2003,
    IDC_TREE = 2004,
    IDC_EPG = 2005,
    IDC_EPG_PAPER = 2006,
    IDC_VIDEORENDER = 2007,
    IDC_SPACER_VIEWS = 2010,
    IDC_TELETEXT = 2011,
    IDC_SLEEP = 2012,
    IDC_SETTINGS = 2013,
    IDC_TIMER = 2014,
    IDC_SEARCH = 2015,
    IDC_PLAYDLG = 2016,
    IDC_CAM = 2017,
    IDC_SPACER_DIALOGS = 2018,
    IDC_SPACER_TOP = 2019,
    IDC_LAST = 2030,
    IDC_PREV = 2031,
    IDC_NEXT = 2032,
    IDC_SPACER_CHANNELS = 2033,
    IDC_HEART = 2034,
    IDC_RADIO = 2040,
    IDC_TV = 2041,
    IDC_ANALOG = 2042,
    IDC_KEY = 2043,
    IDC_PLAYFILES = 2044,
    IDC_NETWORK = 2045,
    IDC_H264 = 2046,
  };

  CLeftBar(CProgramServices& services, IMainFrame* frame, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;
};
