// The main window's horizontal bar below the views: logo, recording, seek, playback, time
// shift, sound, picture-in-picture and window buttons. Buttons at the same place are
// alternatives the frame shows one at a time (record 2102 / 2115, seek 2113 and 2114 in the
// record button's place, time shift 2121 / 2125); the blinking pair shows the same picture pair
// turned round. The window buttons and the picture-in-picture group keep to the right edge;
// what would run into the sound group is hidden, the picture-in-picture buttons all together.
//
// Tooltips: the record buttons show the running recording "( hh:mm:ss ) file"; the volume and
// seek buttons show their value, and while one of them is held down a second tooltip at the
// button follows the changing value.
//
// What the frame calls besides CColorBar's operations:
// - UpdateVolumeTips when the volume changes, UpdateSeekTips from the seek commands;
// - ActivateLiveTip(TRUE) each time its worker repeats a held volume button (posted to the GUI
//   thread; the worker polls HeldVolumeStep, which any thread may call);
// - SetPipRefresh: what runs after the picture-in-picture buttons were moved and shown by a
//   resize (the application sets their pictures and hides the current slot's);
// - SetButtonAction for 2111 (minimise) and 2112 (maximise or restore);
// - SetButtonState: 2103, 2104, 2105 on = the graph plays, pauses, stops; 2106 on = muted;
//   2110 on = on top; 2112 on = maximised (it shows the restore picture); 2117 to 2120 on =
//   the slot has a graph. The blinking pairs swap by ShowButton (2102 / 2115, 2121 / 2125).
// Buttons 2116 to 2120 post the right-click message.
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "app/ColorBar.h"
#include "app/MyToolTipCtrl.h"

class CWindowBar : public CColorBar, public IVolumeBar {
 public:
  // Button ids.
  enum : UINT {
    IDC_LOGO = 2101,
    IDC_RECORD = 2102,
    IDC_PLAY = 2103,
    IDC_PAUSE = 2104,
    IDC_STOP = 2105,
    IDC_MUTE = 2106,
    IDC_VOLUME_DOWN = 2107,
    IDC_VOLUME_UP = 2108,
    IDC_FULLSCREEN = 2109,
    IDC_ONTOP = 2110,
    IDC_MINIMIZE = 2111,
    IDC_MAXIMIZE = 2112,
    IDC_REWIND = 2113,
    IDC_FORWARD = 2114,
    IDC_RECORD_BLINK = 2115,
    IDC_STOP_PIP = 2116,
    IDC_PIP_A = 2117,
    IDC_PIP_D = 2118,
    IDC_PIP_B = 2119,
    IDC_PIP_C = 2120,
    IDC_TIMESHIFT = 2121,
    IDC_SPACER_PLAY = 2122,
    IDC_SPACER_VOLUME = 2123,
    IDC_SPACER_PIP = 2124,
    IDC_TIMESHIFT_BLINK = 2125,
    IDC_SPACER_LEFT = 2126,
    IDC_SPACER_LOGO = 2127,
  };
  // The longest record tip before the tooltip cut: the whole file name stays visible.
  static constexpr int RECORD_TIP_PATH = 75;

  CWindowBar(CProgramServices& services, IMainFrame* frame, QWidget* parent = nullptr);

  // The logo from "Logo1.ico" (at rest) and "Logo2.ico" (hovered) of the folder, each drawn
  // at 128 × 32; when either is missing the built-in logo and one error trace naming both
  // paths. The constructor loads it from the program folder.
  void LoadLogo(const std::string& folder);
  // The volume tips "<volume up> (v)" and "<volume down> (v)".
  void UpdateVolumeTips(int volume) override;
  // The seek tips with the position text, or, when it is empty, the current graph's position;
  // the live tooltip is activated.
  void UpdateSeekTips(const std::string& position);
  // "( hh:mm:ss ) <file>" of the current graph's recording, shortened to RECORD_TIP_PATH
  // characters; empty when it does not record or its recording time is 0.
  std::string GetRecordTip() const;
  // Switches the live tooltip on or off (on: a held volume or seek button shows it).
  void ActivateLiveTip(BOOL on) override;
  // +1 while the volume-up button is held down, -1 while volume-down is, else 0. Any thread
  // (the buttons are made with the bar and stay until it goes).
  int HeldVolumeStep() const override;
  CMyToolTipCtrl& LiveTip() { return m_liveTip; }
  void SetPipRefresh(std::function<void()> refresh) { m_pipRefresh = std::move(refresh); }

 protected:
  std::string ToolTipText(UINT id) const override;
  bool SuppressToolTip(UINT id) const override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool AnyLiveButtonHeld() const;
  void OnLiveButtonReleased();

  CMyToolTipCtrl m_liveTip;
  std::function<void()> m_pipRefresh;
};
