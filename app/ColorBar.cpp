/*
 * Turns a table of button descriptions into a working bar and handles everything its buttons have
 * in common. AddButtons creates the buttons and enters each in the lookup maps and the control
 * table; Localize must follow it, since it finds the buttons through these. Afterwards a click
 * goes through OnClicked to the frame or the action handler, and picture, visibility and tooltip
 * changes go by id through GetButton. Tooltip requests pass the event filter, which asks for the
 * text at that moment. Mouse moves on the bar itself drag the main window, and keys are passed on
 * to the frame.
 */
#include "app/ColorBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "seams/MainFrameApi.h"
#include "foundation/LangMaster.h"
#include "seams/FilterGraph.h"
#include "settings/BDASettings.h"
#include "settings/DisplayText.h"
#include "settings/ProgramServices.h"
#include "ui/FrameKeys.h"
#include "ui/WinXPButton.h"
#include "foundation/ui/CfgPrompt.h"
#include "settings/pages/PageControls.h"

namespace {

// The settings' colours, or their defaults without a settings object.
DWORD BarColour() { return glbSettings ? DWORD(glbSettings->ColorColorBar) : 0x581C0E; }
DWORD BorderColour() { return glbSettings ? DWORD(glbSettings->ColorButtonBorder) : 0xE0FFFF; }

// Pictures of the spacers: the left bar's and the window bar's.
constexpr UINT kSpacerPictureLeft = 424;
constexpr UINT kSpacerPictureWindow = 425;

}  // namespace

// Adding half the divisor rounds to the nearest pixel instead of down: 5 units are 7.5 pixels and
// give 32 / 4 = 8. This holds for values from 0 up.
int CColorBar::DialogToPixelsX(int x) { return (x * 6 + 2) / 4; }
int CColorBar::DialogToPixelsY(int y) { return (y * 13 + 4) / 8; }

// Width and height come from the converted edges, not from cx and cy. With x = 1 and cx = 1 the
// edges fall on 2 and 3, so the width is 1; converting cx alone would give 2 and cover the first
// pixel of a neighbour starting at 3.
QRect CColorBar::DialogToPixels(int x, int y, int cx, int cy) {
  const int left = DialogToPixelsX(x);
  const int top = DialogToPixelsY(y);
  return QRect(left, top, DialogToPixelsX(x + cx) - left, DialogToPixelsY(y + cy) - top);
}

CColorBar::CColorBar(CProgramServices& services, IMainFrame* frame, int cx, int cy,
                     QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_pFrame(frame),
      m_templateSize(DialogToPixelsX(cx), DialogToPixelsY(cy)),
      m_controls(this) {
  resize(m_templateSize);
  SetToolTipColor(this);
}

void CColorBar::AddButtons(std::span<const BarButton> buttons,
                           std::span<const ButtonStates> states) {
  // Only a view is kept, so the array of states must live as long as the bar. The button table is
  // needed just for this call, as each click handler holds its own copy of the entry.
  m_states = states;
  const DWORD bar = BarColour();
  // The left bar is taller than wide; its spacers have their own picture.
  const UINT spacer =
      m_templateSize.height() > m_templateSize.width() ? kSpacerPictureLeft : kSpacerPictureWindow;
  for (const BarButton& spec : buttons) {
    auto* button = new CWinXPButton(this);
    button->setGeometry(DialogToPixels(spec.x, spec.y, spec.cx, spec.cy));
    // A spacer gets the shared spacer picture whatever its entry names; another button with hover
    // picture 0 gets none here.
    if (spec.kind == BarButton::SPACER)
      button->SetIcon(spacer, spacer);
    else if (spec.hoverPicture)
      button->SetIcon(spec.hoverPicture, spec.idlePicture);
    button->SetDrawBorder(spec.pip ? FALSE : TRUE, FALSE);
    // A spacer's border takes the bar's colour, so it does not stand out as a button would.
    button->SetColor(CWinXPButton::COLOR_BORDER, spec.kind == BarButton::SPACER ? bar : BorderColour(),
                     FALSE);
    // All three backgrounds equal the bar's colour, which makes the buttons look flat in every
    // state.
    for (int slot : {CWinXPButton::COLOR_BK_ACTIVE, CWinXPButton::COLOR_BK_IDLE,
                     CWinXPButton::COLOR_BK_FOCUS})
      button->SetColor(slot, bar, FALSE);
    if (spec.rightClick) button->EnableRightClick(m_pFrame, spec.id);
    button->setVisible(!spec.hidden);
    connect(button, &CWinXPButton::clicked, this, [this, spec] { OnClicked(spec); });
    button->installEventFilter(this);
    // The two maps are the reverse of each other, id to button and button to id, and must be
    // filled together: the event filter ignores a button missing from m_ids.
    m_buttons[spec.id] = button;
    m_ids[button] = spec.id;
    m_controls.Add(spec.id, button);
  }
}

// A command without a frame, or an action before SetButtonAction was called, is dropped silently.
void CColorBar::OnClicked(const BarButton& button) {
  switch (button.kind) {
    case BarButton::COMMAND:
      if (m_pFrame) m_pFrame->ExecCommand(button.command);
      break;
    case BarButton::ACTION:
      if (m_action) m_action(button.id);
      break;
    case BarButton::BEEP:
      CfgBeep();
      break;
    case BarButton::SPACER:
      break;
  }
}

void CColorBar::Localize(const char* section) {
  glbLangMaster.LocalizeDialogEx(section, &m_controls, &m_toolTips, &m_mapToolTips);
  // The map keeps the full texts; they are cut only on the way to the tooltip control. Ids without
  // a button in this bar are passed over.
  for (const auto& [id, text] : m_mapToolTips)
    if (CWinXPButton* button = GetButton(id)) m_toolTips.AddTool(button, CutToolTipText(text));
  m_toolTips.Activate(true);
}

std::string CColorBar::ToolTipText(UINT id) const {
  const auto it = m_mapToolTips.find(id);
  return it == m_mapToolTips.end() ? std::string() : it->second;
}

// Empty means that no tip may show now: tooltips are off, the bar holds this one back, or there is
// no text. Going through the virtual ToolTipText lets a derived bar supply a text that changes.
std::string CColorBar::ToolTipFor(UINT id) const {
  if (!m_toolTips.IsActive() || SuppressToolTip(id)) return {};
  return CutToolTipText(ToolTipText(id));
}

void CColorBar::SetToolTipText(UINT id, const std::string& text) {
  // The text is stored even when the bar has no such button.
  m_mapToolTips[id] = text;
  if (CWinXPButton* button = GetButton(id)) m_toolTips.AddTool(button, CutToolTipText(text));
}

CWinXPButton* CColorBar::GetButton(UINT id) const {
  const auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

BOOL CColorBar::ChangeButtonIcon(UINT id, UINT hoverPicture, UINT idlePicture) {
  CWinXPButton* button = GetButton(id);
  if (!button) return FALSE;
  // SetIcon reports success with 0, which is turned into TRUE here.
  return button->SetIcon(hoverPicture, idlePicture, TRUE) == 0 ? TRUE : FALSE;
}

BOOL CColorBar::ShowButton(UINT id, BOOL show) {
  CWinXPButton* button = GetButton(id);
  if (!button) return FALSE;
  button->setVisible(show != FALSE);
  return TRUE;
}

BOOL CColorBar::SetButtonState(UINT id, BOOL on) {
  // An id that is listed but has no button still ends in FALSE, through ChangeButtonIcon.
  for (const ButtonStates& states : m_states)
    if (states.id == id)
      return on ? ChangeButtonIcon(id, states.onHover, states.onIdle)
                : ChangeButtonIcon(id, states.offHover, states.offIdle);
  return FALSE;
}

BOOL CColorBar::IsButtonVisible(UINT id) const {
  const CWinXPButton* button = GetButton(id);
  return button && button->isVisible() ? TRUE : FALSE;
}

BOOL CColorBar::IsButtonUnderMouse(UINT id) const {
  const CWinXPButton* button = GetButton(id);
  return button && button->underMouse() ? TRUE : FALSE;
}

int CColorBar::GetSpaceAfter(const QWidget* control, int axis) const {
  if (!control || control->geometry().isEmpty() || rect().isEmpty()) return 0;
  const QRect place = control->geometry();
  // Adds position and height because QRect::bottom() lies one pixel short of the edge: in a bar
  // 100 high, a control at 20 with height 30 leaves 50. The result is negative when the control
  // reaches past the bar.
  return axis == 0 ? height() - (place.y() + place.height())
                   : width() - (place.x() + place.width());
}

void CColorBar::MoveControlBy(QWidget* control, int dx, int dy, BOOL show) {
  if (!control) return;
  control->move(control->pos() + QPoint(dx, dy));
  control->setVisible(show != FALSE);
}

BOOL CColorBar::IsOverlapping(const QWidget* reference, const QWidget* control, int axis,
                              int margin) {
  if (!reference || !control) return FALSE;
  // Screen coordinates let the two widgets have different parents.
  const QPoint start = control->mapToGlobal(QPoint(0, 0));
  // The reference's far edge: one past its last pixel.
  const QPoint end = reference->mapToGlobal(QPoint(reference->width(), reference->height()));
  // Touching counts as overlapping: with the reference ending at 100 and a margin of 5, a control
  // starting at 105 overlaps and one at 106 does not.
  const bool overlaps = axis == 0 ? start.y() <= end.y() + margin : start.x() <= end.x() + margin;
  return overlaps ? TRUE : FALSE;
}

void CColorBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ColorFromRef(BarColour()));
}

void CColorBar::mousePressEvent(QMouseEvent* event) {
  // Each press allows one new window move.
  m_bMoveStarted = false;
  QWidget::mousePressEvent(event);
}

void CColorBar::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  if (!(event->buttons() & Qt::LeftButton) || m_bMoveStarted || !glbSettings) return;
  glbSettings->SetLastCursor();
  // The bar drags the main window, but not while the picture fills the screen.
  IFilterGraph* graph = m_services.GetCurrentGraph(FALSE);
  // Without a current graph the bar does not drag the window either.
  if (!graph || graph->IsFullScreen()) return;
  if (QWindow* handle = window()->windowHandle()) {
    // Set only once a native window is there to move; later mouse moves of the same press then
    // return early instead of starting the move again.
    m_bMoveStarted = true;
    handle->startSystemMove();
  }
}

void CColorBar::keyPressEvent(QKeyEvent* event) {
  ForwardKeyToFrame(this, event);
  // An event left unaccepted would go on to the parent widget, and the key could take effect
  // twice.
  event->accept();
}

void CColorBar::keyReleaseEvent(QKeyEvent* event) {
  ForwardKeyToFrame(this, event);
  event->accept();
}

bool CColorBar::eventFilter(QObject* watched, QEvent* event) {
  const auto it = m_ids.find(watched);
  if (it == m_ids.end() || event->type() != QEvent::ToolTip)
    return QWidget::eventFilter(watched, event);
  const std::string text = ToolTipFor(it->second);
  // Returning true swallows the event, so the button cannot show an old text it still holds.
  if (text.empty()) return true;  // no tip now
  // The text may have changed since the tool was added (record time); the tooltip control keeps
  // it in the button's tooltip.
  static_cast<QWidget*>(watched)->setToolTip(QString::fromStdString(text));
  // The event goes on to the button, which then shows the text just set.
  return false;
}
