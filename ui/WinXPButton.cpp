/*
 * Turns mouse and key events into a hover and pressed state, clicks and frame messages, and paints
 * the button from that state. The picture setters fill the same two icons and drawing size, which
 * sizeHint and the drawing methods read. Mouse moves, leaving and disabling go through SetHovered,
 * which repaints only on a change; paintEvent then lays background, border, picture and text over
 * one another in that order. The mouse handlers write m_held, which IsHeld reads.
 */
#include "ui/WinXPButton.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "seams/MainFrameApi.h"
#include "foundation/Trace.h"
#include "resources/pictures/Pictures.h"
#include "settings/BDASettings.h"
#include "ui/FrameKeys.h"
#include "foundation/ui/ColorRef.h"

namespace {

// Buttons whose right + bottom stays within this get the thin border.
constexpr int kThinBorderLimit = 80;
// Room kept around a picture drawn as large as fits.
constexpr int kPictureMargin = 4;

// A picture of the bitmap without the pixels of the transparent colour.
QIcon MaskedPicture(const QImage& bitmap, QRgb transparent) {
  QPixmap pixmap = QPixmap::fromImage(bitmap);
  // The mask compares whole pixel values, alpha included, so the colour is made opaque first:
  // 0x00FF00FF is looked for as 0xFFFF00FF.
  pixmap.setMask(QBitmap::fromImage(
      bitmap.createMaskFromColor(transparent | 0xFF000000u, Qt::MaskInColor)));
  return QIcon(pixmap);
}

}  // namespace

CWinXPButton::CWinXPButton(QWidget* parent) : QAbstractButton(parent) {
  const QPalette& colours = palette();
  const QColor face = colours.color(QPalette::Button);
  const QColor text = colours.color(QPalette::ButtonText);
  // The order is that of ColorSlot: three background and text pairs, then the border in the text
  // colour.
  m_colors = {face, text, face, text, face, text, text};
  // Without tracking, moves arrive only while a mouse button is down, and mouseMoveEvent could not
  // start the hover.
  setMouseTracking(true);
}

int CWinXPButton::SetIcon(UINT hoverId, UINT idleId, BOOL check) {
  if (check && hoverId == m_loadedHover && idleId == m_loadedIdle) return 0;
  const QIcon hover = LoadPicture(hoverId);
  const QIcon idle = idleId ? LoadPicture(idleId) : QIcon();
  if (hover.isNull() || (idleId && idle.isNull())) {
    TraceError("CWinXPButton::SetIcon: picture %u or %u not found", hoverId, idleId);
    FreeImages();
    update();
    return 1;
  }
  const int result = SetIcons(hover, idle);
  // Only now, because SetIcons runs FreeImages, which zeroes both ids; set earlier they would be
  // lost and `check` would not recognise the pair.
  if (result == 0) {
    m_loadedHover = hoverId;
    m_loadedIdle = idleId;
  }
  return result;
}

int CWinXPButton::SetIcons(const QIcon& hover, const QIcon& idle, const QSize& size) {
  FreeImages();
  update();
  if (hover.isNull()) return 1;
  m_hoverIcon = hover;
  m_idleIcon = idle;
  m_pictureSize = size;
  return 0;
}

int CWinXPButton::SetBitmaps(const QImage& bitmap, QRgb transparent, const QImage& second,
                             QRgb secondTransparent) {
  FreeImages();
  update();
  if (bitmap.isNull()) return 1;
  m_hoverIcon = MaskedPicture(bitmap, transparent);
  if (!second.isNull()) m_idleIcon = MaskedPicture(second, secondTransparent);
  m_pictureSize = bitmap.size();
  return 0;
}

void CWinXPButton::FreeImages() {
  m_hoverIcon = QIcon();
  m_idleIcon = QIcon();
  m_pictureSize = QSize();
  m_loadedHover = 0;
  m_loadedIdle = 0;
}

int CWinXPButton::SetColor(int slot, DWORD colorRef, BOOL repaint) {
  if (slot < 0 || slot >= COLOR_SLOTS) return 3;
  m_colors[size_t(slot)] = ColorFromRef(colorRef);
  if (repaint) update();
  return 0;
}

QColor CWinXPButton::GetColor(int slot) const {
  return slot >= 0 && slot < COLOR_SLOTS ? m_colors[size_t(slot)] : QColor();
}

int CWinXPButton::SetDrawBorder(BOOL on, BOOL repaint) {
  m_drawBorder = on != FALSE;
  if (repaint) update();
  return 0;
}

// Keeps just the pointer, so the target has to stay alive while it is set; null turns the right
// click off again.
void CWinXPButton::EnableRightClick(IMainFrame* target, UINT id) {
  m_rightClickTarget = target;
  m_rightClickId = id;
}

// A 40 × 40 button at the origin gives 80 and the thin border, a 48 × 48 one gives 96 and the
// thick one.
CWinXPButton::BorderStyle CWinXPButton::BorderFor(const QRect& rect) {
  // The rectangle's right and bottom edges as the system counts them: one past the last pixel.
  if (rect.x() + rect.width() + rect.y() + rect.height() <= kThinBorderLimit) return {1, 1, 4};
  return {2, 2, 8};
}

// Without text or a set picture size this gives 32 + 2 × 4 = 40 pixels a side. With words of 50 ×
// 15 beside such a picture it gives 94 × 40.
QSize CWinXPButton::sizeHint() const {
  const QSize picture = m_pictureSize.isValid() ? m_pictureSize : QSize(32, 32);
  if (text().isEmpty()) return picture + QSize(2 * kPictureMargin, 2 * kPictureMargin);
  const QSize words = fontMetrics().size(Qt::TextShowMnemonic, text());
  return QSize(picture.width() + words.width() + 12, std::max(picture.height(), words.height()) + 8);
}

QSize CWinXPButton::PictureSize() const {
  // A 28 × 28 button leaves room 24 and takes 24; a 24 × 30 one leaves 20 and takes 16. Below 16
  // the room itself is the side, at least 1.
  const int room = std::min(width(), height()) - kPictureMargin;
  if (m_pictureSize.isValid()) return m_pictureSize.boundedTo(size());
  for (int side : {32, 24, 16})
    if (side <= room) return {side, side};
  return QSize(std::max(room, 1), std::max(room, 1));
}

void CWinXPButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool pressed = isCheckable() ? (isDown() || isChecked()) : isDown();
  const bool active = m_hovered || pressed;
  DrawBackground(painter, active);
  if (m_drawBorder && active) DrawBorder(painter);
  DrawPicture(painter, active, pressed);
  if (!text().isEmpty()) DrawText(painter, active, pressed);
}

void CWinXPButton::DrawBackground(QPainter& painter, bool active) const {
  if (active && m_drawBorder) {
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(m_colors[COLOR_BK_ACTIVE]);
    // A one-pixel pen draws the right and bottom edges one pixel past the rectangle's size, so it
    // is shrunk to keep them visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    return;
  }
  // Without the border a hovered button keeps its resting background.
  painter.fillRect(rect(), m_colors[!active && hasFocus() ? COLOR_BK_FOCUS : COLOR_BK_IDLE]);
}

void CWinXPButton::DrawBorder(QPainter& painter) const {
  const BorderStyle style = BorderFor(rect());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(m_colors[COLOR_BORDER], style.width));
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on the outline: move it half a pen inwards so the whole width lies
  // inside the inset rectangle.
  const qreal half = style.width / 2.0;
  // For a 24 × 24 button the thin style runs the outline from 1.5 to 22.5, and the pen covers 1 to
  // 23.
  const QRectF outline = QRectF(rect()).adjusted(style.inset + half, style.inset + half,
                                                 -style.inset - half, -style.inset - half);
  painter.drawRoundedRect(outline, style.corner / 2.0, style.corner / 2.0);
  painter.restore();
}

void CWinXPButton::DrawPicture(QPainter& painter, bool active, bool pressed) const {
  const QIcon& picture = (active || m_idleIcon.isNull()) ? m_hoverIcon : m_idleIcon;
  if (picture.isNull()) return;
  const QSize size = PictureSize();
  QRect target(QPoint(0, 0), size);
  if (text().isEmpty())
    target.moveCenter(rect().center());
  else
    target.moveTopLeft(QPoint(3, (height() - size.height()) / 2));
  // Pressing shifts picture and text by a pixel; a checkable button stays in place, or it would
  // sit shifted while checked.
  if (pressed && !isCheckable()) target.translate(1, 1);
  picture.paint(&painter, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void CWinXPButton::DrawText(QPainter& painter, bool active, bool pressed) const {
  QRect area = rect();
  if (!m_hoverIcon.isNull()) area.setLeft(3 + PictureSize().width());
  if (pressed && !isCheckable()) area.translate(1, 1);
  const int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
  if (!isEnabled()) {
    // Embossed: the light copy one pixel down and right, the shadow on top.
    painter.setPen(palette().color(QPalette::Light));
    painter.drawText(area.translated(1, 1), flags, text());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawText(area, flags, text());
    return;
  }
  painter.setPen(m_colors[active ? COLOR_FG_ACTIVE : hasFocus() ? COLOR_FG_FOCUS : COLOR_FG_IDLE]);
  painter.drawText(area, flags, text());
}

void CWinXPButton::SetHovered(bool hovered) {
  if (m_hovered == hovered) return;
  m_hovered = hovered;
  update();
}

void CWinXPButton::mouseMoveEvent(QMouseEvent* event) {
  if (glbSettings) glbSettings->SetLastCursor();
  QAbstractButton::mouseMoveEvent(event);
  // Taken from the buttons of this move, before the hover test that needs it. Once a drag has left
  // the button, coming back does not restore the hover while the left button is down.
  m_held = (event->buttons() & Qt::LeftButton) != 0;
  // A button held down and left keeps its look until it is released or the mouse leaves.
  if (!(m_held && !m_hovered)) SetHovered(rect().contains(event->position().toPoint()));
}

void CWinXPButton::mousePressEvent(QMouseEvent* event) {
  // Set before the base class emits pressed, so a slot that polls IsHeld already sees it.
  if (event->button() == Qt::LeftButton) m_held = rect().contains(event->position().toPoint());
  if (event->button() == Qt::RightButton && m_rightClickTarget) {
    event->accept();  // so the release comes here too
    return;
  }
  QAbstractButton::mousePressEvent(event);
}

void CWinXPButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    if (!m_rightClickTarget) {
      event->ignore();
      return;
    }
    const UINT message = glbSettings ? UINT(glbSettings->m_uMsgRButtonUp) : 0;
    if (message == 0)
      TraceError("CWinXPButton: right-click message not registered");
    else
      m_rightClickTarget->PostFrameMessage(message, m_rightClickId, 0);
    event->accept();
    return;
  }
  // Cleared before the base class emits released and clicked, so their slots find the button up.
  if (event->button() == Qt::LeftButton) m_held = false;
  QAbstractButton::mouseReleaseEvent(event);
}

void CWinXPButton::leaveEvent(QEvent* event) {
  SetHovered(false);
  QAbstractButton::leaveEvent(event);
}

void CWinXPButton::keyPressEvent(QKeyEvent* event) {
  ForwardKeyToFrame(this, event);
  QAbstractButton::keyPressEvent(event);
  // The base class ignores keys it has no use for, which would pass them on to the parent as well;
  // accepting after it ends them here.
  event->accept();
}

void CWinXPButton::keyReleaseEvent(QKeyEvent* event) {
  ForwardKeyToFrame(this, event);
  QAbstractButton::keyReleaseEvent(event);
  event->accept();
}

void CWinXPButton::changeEvent(QEvent* event) {
  // A disabled widget gets no mouse moves, so a hover left on could stay lit after the mouse is
  // gone.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) SetHovered(false);
  QAbstractButton::changeEvent(event);
}
