// The base of the main window's two button bars: a panel in the colour ColorColorBar carrying
// flat icon buttons laid out in dialog units, by which the user also drags the main window.
// Each bar keeps its buttons in a control table under their ids and their tooltips in a tooltip
// control; the tooltip texts come from the bar's language section, by control id.
//
// A click issues the button's command code through the main window (IMainFrame::ExecCommand);
// buttons whose click is no single command code call the frame's button action instead (see
// SetButtonAction); spacers do nothing. Buttons with a second function post the settings'
// right-click message (m_uMsgRButtonUp, wParam the button id) to the main window on a right
// click.
//
// Dialog units: the bars keep the sizes of their dialog templates; a unit is 6/4 pixel
// across and 13/8 pixel down (base units 6 × 13), rounded as the system rounds them, so the
// proportions of the buttons, the border rule and the layout margins stay as designed.
//
// What the frame calls: the bars are plain widgets it places (left bar at the left of the
// views, window bar below them) and shows or hides; sizeHint is the template's size. It sets
// its action for the buttons without a command (SetButtonAction), changes button pictures by
// state (SetButtonState, or ChangeButtonIcon with its own pair), shows and hides buttons
// (ShowButton), and polls buttons (GetButton, CWinXPButton::IsHeld). The bars forward every key
// to the main window.
//
// GUI thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "app/ButtonBar.h"
#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class CProgramServices;
class CWinXPButton;
class IMainFrame;

// One button of a bar's template.
struct BarButton {
  enum Kind : int {
    COMMAND,  // the click issues `command`
    ACTION,   // the click calls the frame's button action with the id
    SPACER,   // a spacer: fills a gap, does nothing
    BEEP,     // the click only beeps (the logo)
  };
  UINT id;
  int x, y, cx, cy;  // dialog units
  UINT hoverPicture;  // shown while hovered or pressed
  UINT idlePicture;   // shown at rest
  Kind kind;
  UINT command;
  bool hidden;      // hidden at start
  bool rightClick;  // posts the right-click message
  bool pip;         // a picture-in-picture button: no hover border
};

// The picture pairs of a button with two states (off: the first pair, on: the second). At
// rest a button shows its state; under the mouse mostly the state a click gives.
struct ButtonStates {
  UINT id;
  UINT offHover, offIdle;
  UINT onHover, onIdle;
};

class CColorBar : public QWidget, public IButtonBar {
 public:
  // Dialog units to pixels.
  static int DialogToPixelsX(int x);
  static int DialogToPixelsY(int y);
  // A rectangle of the template in pixels: its edges converted, so neighbours stay neighbours.
  static QRect DialogToPixels(int x, int y, int cx, int cy);

  // The button of the id; null (traced by the caller) when the bar has none.
  CWinXPButton* GetButton(UINT id) const;
  // Gives the button its picture pair (loaded again only when it changes). FALSE when the bar
  // has no such button or a picture is missing.
  BOOL ChangeButtonIcon(UINT id, UINT hoverPicture, UINT idlePicture) override;
  // Shows or hides the button; FALSE when the bar has no such button.
  BOOL ShowButton(UINT id, BOOL show) override;
  // Gives a button with two states the pictures of the state (the bars list which buttons and
  // what "on" means for each). FALSE for a button without states.
  BOOL SetButtonState(UINT id, BOOL on) override;
  BOOL IsButtonVisible(UINT id) const override;
  BOOL IsButtonUnderMouse(UINT id) const override;
  // The frame's handler of the buttons of kind ACTION.
  void SetButtonAction(std::function<void(UINT id)> action) { m_action = std::move(action); }

  // Distance from the control's far edge to the bar's edge below it (axis 0) or right of it
  // (axis 1); 0 for a null control or an empty bar.
  int GetSpaceAfter(const QWidget* control, int axis) const;
  // Moves the control by dx, dy within the bar and shows or hides it.
  static void MoveControlBy(QWidget* control, int dx, int dy, BOOL show);
  // TRUE when the control starts at or before the reference's bottom (axis 0) or right edge
  // (axis 1) plus the margin, on the screen.
  static BOOL IsOverlapping(const QWidget* reference, const QWidget* control, int axis,
                            int margin);

  platform::ControlTable& Controls() { return m_controls; }
  platform::ToolTipControl& ToolTips() { return m_toolTips; }
  // The tooltip text of the button as the bar would show it now (cut to the tooltip length);
  // empty when it shows none.
  std::string ToolTipFor(UINT id) const;

  QSize sizeHint() const override { return m_templateSize; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  CColorBar(CProgramServices& services, IMainFrame* frame, int cx, int cy, QWidget* parent);

  // Makes and styles the buttons of the template; the buttons with two states.
  void AddButtons(std::span<const BarButton> buttons, std::span<const ButtonStates> states);
  // Texts and tooltips from the language section; tooltips then on.
  void Localize(const char* section);
  // The text of the button's tooltip: its entry in the tooltip map unless a bar shows more.
  virtual std::string ToolTipText(UINT id) const;
  // Whether the bar's own tooltip of the button is held back for now.
  virtual bool SuppressToolTip(UINT /*id*/) const { return false; }
  // Replaces the button's tooltip text in the map and in the tooltip control.
  void SetToolTipText(UINT id, const std::string& text);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  CProgramServices& m_services;
  IMainFrame* m_pFrame;
  std::map<UINT, std::string> m_mapToolTips;

 private:
  void OnClicked(const BarButton& button);

  QSize m_templateSize;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
  std::map<UINT, CWinXPButton*> m_buttons;
  std::span<const ButtonStates> m_states;
  std::map<const QObject*, UINT> m_ids;
  std::function<void(UINT)> m_action;
  bool m_bMoveStarted = false;
};
