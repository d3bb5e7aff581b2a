// The command codes of the main window's dispatcher: the commands that menus, bars, keys, the
// remote control and the lower folders issue, and the registered messages' codes. A header of
// their own, so that a new code rebuilds only the files that use codes.
#pragma once

#include "platform/core/Types.h"

// Command codes of the main window's dispatcher used below the shell.
enum : UINT {
  CMD_TELETEXT_OFF = 106,  // close and delete the teletext window
  // Stop the recording; as a message, lParam names the graph (MakeGraphRef, FilterGraph.h).
  CMD_RECORDSTOP = 128,
  CMD_INFOON = 141,    // show the info pane
  CMD_INFOOFF = 142,   // hide the info pane
  CMD_TREEON = 143,    // show the tree pane
  CMD_TREEOFF = 144,   // hide the tree pane
  // Message only: a graph's state report, lParam PackGraphStatus (FilterGraph.h).
  CMD_GRAPHSTATUS = 197,
  CMD_OSDDELAYED = 198,  // show the OSD after its delay (the tree's selection changed)
  CMD_CIRESET = 221,   // close and reopen the Common Interface
  CMD_MAINONTOPON = 363,  // the main window on top of the others
  // Message only: lParam VIDEO_RENDER_ON or VIDEO_RENDER_OFF, the current graph's picture.
  CMD_VIDEORENDERSTATE = 1060,
  CMD_KEYON = 306,     // tree filter "ShowKey" on
  CMD_CAMSTATE = 1039, // lParam: CAM state (0 hides the CAM button, 1 ready, 2 no module,
                       // 4 busy on, 5 busy off)
  CMD_EPGBUTTONON = 1031,      // show the guide button
  CMD_EPGBUTTONOFF = 1032,     // hide the guide button
  CMD_EPGWRITEFILES = 1033,    // the guide collector writes its pages (StartWriteEPGFiles)
  CMD_AUTOEPGUPDATE = 1035,    // guide update for a scheduled job
  CMD_EPGCANCELUPDATE = 1036,  // cancel a running guide update of the guide window
  CMD_INFOREPAINT = 1055,      // message only: repaint the info view
  CMD_RESTARTTV = 1043,  // reopen the receivers and return to normal mode (after the MHP browser)
  CMD_STOPTV = 1044,     // free all graphs and close the receivers (before the MHP browser)
};

// Command codes the remote-control and keyboard tables carry (16-bit, compared as such).
enum : UINT {
  CMD_TELETEXT_ON = 105,
  CMD_TOGGLERADIOTV = 114,
  CMD_PLAYPAUSE = 121,
  CMD_RECORDSTART = 127,
  CMD_VOLUMEUP = 133,
  CMD_VOLUMEDOWN = 134,
  CMD_TOGGLEEXPAND = 170,
  CMD_COLLAPSETREEITEM = 171,
  CMD_EXPANDTREEITEM = 172,
  CMD_SELNEXTITEM = 173,
  CMD_SELPREVITEM = 174,
  CMD_SELLASTITEM = 175,
  CMD_SETCURRITEM = 176,
  CMD_DOLBYONOFF = 185,
  CMD_HIDEPIP = 205,
  CMD_ZOOM_PAN_SCAN = 220,
  CMD_0 = 1000,  // CMD_0 + n: digit n
  CMD_9 = 1009,
  CMD_MHP_0 = 1018,  // CMD_MHP_0 + n: MHP digit n (digits 2 to 8 share their codes with
                     // CMD_MOUSECONTROLON to CMD_MOUSELBCLICK)
  CMD_MHP_9 = 1027,
  CMD_MOUSECONTROLON = 1020,
  CMD_MOUSECONTROLOFF = 1021,
  CMD_MOUSEUP = 1022,
  CMD_MOUSEDOWN = 1023,
  CMD_MOUSELEFT = 1024,
  CMD_MOUSERIGHT = 1025,
  CMD_MOUSELBCLICK = 1026,
  CMD_OK = 1040,
  CMD_CANCEL = 1041,
  CMD_CLOSE = 1042,
  CMD_POWER = 1050,
  CMD_STANDBY = 1052,
  CMD_SHUTDOWN = 1053,
  CMD_HIBERNATE = 1054,
  CMD_RED = 1110,
  CMD_YELLOW = 1111,
  CMD_BLUE = 1112,
  CMD_GREEN = 1113,
  CMD_MHP_MUTE = 1114,
  CMD_MHP_CANCEL = 1116,
  CMD_UP = 1117,
  CMD_DOWN = 1118,
  CMD_LEFT = 1119,
  CMD_RIGHT = 1120,
  CMD_MHP_OK = 1121,
  CMD_MHP_FULL = 1123,
};

// Command codes the application's slots and video windows issue.
enum : UINT {
  CMD_VIDEOON = 180,   // show the main video window
  CMD_VIDEOOFF = 181,  // hide it
  CMD_RENDERA = 206,   // CMD_RENDERA + n: toggle the picture of picture-in-picture slot n + 1
  CMD_RENDERD = 209,
  CMD_STARTUPDONE = 1030,  // sent once by the main window's worker; no action
};

// The video render states of CMD_VIDEORENDERSTATE.
enum : int { VIDEO_RENDER_ON = 4, VIDEO_RENDER_OFF = 5 };

// Command codes the bar buttons issue.
enum : UINT {
  CMD_H264ONOFF = 107,
  CMD_INFOONOFF = 109,
  CMD_FULLONOFF = 110,
  CMD_DOCKONOFF = 111,
  CMD_RADIOONOFF = 112,
  CMD_TVONOFF = 113,
  CMD_SEARCHDLG = 115,
  CMD_EPG_GUID_ON = 118,
  CMD_EPG_PAPER_ON = 119,
  CMD_PLAYDLG = 120,
  CMD_PLAYPLAY = 122,
  CMD_PLAYSTOP = 123,
  CMD_PAUSEONOFF = 124,
  CMD_SEEKFW = 125,
  CMD_SEEKRW = 126,
  CMD_RECORDONOFF = 129,
  CMD_TOGGLEMUTE = 130,
  CMD_VOLUMEUP_BUTTON = 135,
  CMD_VOLUMEDOWN_BUTTON = 136,
  CMD_SETNEXTITEM = 177,
  CMD_SETPREVITEM = 178,
  CMD_SETLASTITEM = 179,
  CMD_TIMESHIFT = 190,
  CMD_CAMDLGONOFF = 195,
  CMD_STOPPIP = 200,
  CMD_PIPA = 201,
  CMD_PIPB = 202,
  CMD_PIPC = 203,
  CMD_PIPD = 204,
  CMD_TREEONOFF = 308,
  CMD_VIDEORENDERONOFF = 323,
  CMD_HEARTONOFF = 350,
  CMD_KEYONOFF = 351,
  CMD_ANALOGONOFF = 352,
  CMD_PLAYFILESONOFF = 353,
  CMD_NETWORKONOFF = 354,
  CMD_MAINONTOPONOFF = 362,
  CMD_POWEROFF = 1015,
  CMD_PARAMETERDLG = 32776,  // the channel parameter dialog beside the main window
};

// The remaining command codes of the dispatcher (and its messages).
enum : UINT {
  CMD_WNDONLYONOFF = 104,          // video-only mode on or off
  CMD_SEARCHDLG_FIRSTSTART = 108,  // channel search, posted by the start-up check
  CMD_DIGITALSEARCH = 116,
  CMD_ANALOGSEARCH = 117,
  CMD_MUTEON = 131,
  CMD_MUTEOFF = 132,
  CMD_STOPALLRECORDINGS = 196,  // message only: stop every recording
  CMD_OSDINFO = 199,            // message only: the info OSD, or hide it
  CMD_TVON = 300,
  CMD_TVOFF = 301,
  CMD_RADIOON = 302,
  CMD_RADIOOFF = 303,
  CMD_HEARTON = 304,
  CMD_HEARTOFF = 305,
  CMD_KEYOFF = 307,
  CMD_ANALOGON = 309,
  CMD_ANALOGOFF = 310,
  CMD_PLAYFILESON = 311,
  CMD_PLAYFILESOFF = 312,
  CMD_NETWORKON = 313,
  CMD_NETWORKOFF = 314,
  CMD_ONLYONTOPONOFF = 359,
  CMD_ONLYONTOPON = 360,
  CMD_ONLYONTOPOFF = 361,
  CMD_MAINONTOPOFF = 364,
  CMD_ACCEPTED_FIRST = 365,  // 365 to 376: accepted without action
  CMD_ACCEPTED_LAST = 376,
  CMD_EPGREFRESHITEM = 1034,  // delete and collect again the current item's guide
  CMD_TASKSUMMARY = 1056,      // the job list
  CMD_ITEMPROPERTIES = 1057,   // the current tree item's dialog
  CMD_UPDATETREEVIEW = 1058,   // message only: filter the tree again
  CMD_MEDIARESCAN = 1059,      // message only: the media rescan dialog
};
