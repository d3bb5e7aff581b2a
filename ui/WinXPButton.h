// The flat icon button of the bars and dialogs: drawn flat in the colours of its surroundings,
// it shows a border while the mouse is over it or presses it, one picture while hovered or
// pressed and another at rest. It keeps a "held" flag that callers poll for auto-repeat, and can
// report a right click to the main window. A checkable button (setCheckable) acts as a check box:
// it shows the pressed look while checked.
//
// Threads: GUI thread only, except IsHeld, which any thread may call.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <array>
#include <atomic>

#include "platform/core/Types.h"

class IMainFrame;

class CWinXPButton : public QAbstractButton {
 public:
  // The colour slots.
  enum ColorSlot : int {
    COLOR_BK_ACTIVE = 0,  // background while hovered or pressed
    COLOR_FG_ACTIVE = 1,  // text while hovered or pressed
    COLOR_BK_IDLE = 2,    // background at rest
    COLOR_FG_IDLE = 3,    // text at rest
    COLOR_BK_FOCUS = 4,   // background at rest with the focus
    COLOR_FG_FOCUS = 5,   // text with the focus
    COLOR_BORDER = 6,     // the hover border
  };
  static constexpr int COLOR_SLOTS = 7;

  // The hover border of a button rectangle: drawn inset by `inset` with a pen `width` wide and
  // corners of `corner` pixels.
  struct BorderStyle {
    int inset;
    int width;
    int corner;
  };

  explicit CWinXPButton(QWidget* parent = nullptr);

  // Loads the program's pictures of the two ids (idleId 0: none, the hover picture shows at
  // rest too). With `check` set, the same pair as last loaded is not loaded again. 0, or 1 when a
  // picture is missing (the button then shows none).
  int SetIcon(UINT hoverId, UINT idleId, BOOL check = FALSE);
  // Takes the two pictures (idle may be null). `size` is the size they are drawn at; without it
  // they are drawn as large as fits the button (32, 24 or 16 pixels). 0, or 1 when the hover
  // picture is null (the button then shows none).
  int SetIcons(const QIcon& hover, const QIcon& idle, const QSize& size = {});
  // Takes two bitmaps, each drawn without the pixels of its transparent colour (the second may
  // be null). 0, or 1 when the first is null (the button then shows none).
  int SetBitmaps(const QImage& bitmap, QRgb transparent, const QImage& second = {},
                 QRgb secondTransparent = 0);
  // Sets a colour slot (0x00BBGGRR, as the settings keep colours). 0, or 3 for a slot above 6
  // (nothing changes).
  int SetColor(int slot, DWORD colorRef, BOOL repaint = TRUE);
  QColor GetColor(int slot) const;
  // Switches the hover border on or off. 0.
  int SetDrawBorder(BOOL on, BOOL repaint = TRUE);
  // From now on a right-button release posts the settings' right-click message to the main
  // window with wParam = id and lParam = 0. Without a target a right click does nothing.
  void EnableRightClick(IMainFrame* target, UINT id);

  // The left button went down inside the button and is not up yet. Any thread.
  BOOL IsHeld() const { return m_held.load() ? TRUE : FALSE; }
  BOOL IsHovered() const { return m_hovered ? TRUE : FALSE; }
  // The pictures the button shows (for the frame's state checks and tests).
  const QIcon& HoverIcon() const { return m_hoverIcon; }
  const QIcon& IdleIcon() const { return m_idleIcon; }

  // The border rule: thin for small buttons (right + bottom of the rectangle at most 80 pixels),
  // thick for the others.
  static BorderStyle BorderFor(const QRect& rect);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void SetHovered(bool hovered);
  void FreeImages();
  QSize PictureSize() const;
  void DrawBackground(QPainter& painter, bool active) const;
  void DrawBorder(QPainter& painter) const;
  void DrawPicture(QPainter& painter, bool active, bool pressed) const;
  void DrawText(QPainter& painter, bool active, bool pressed) const;

  std::array<QColor, COLOR_SLOTS> m_colors;
  QIcon m_hoverIcon;
  QIcon m_idleIcon;
  QSize m_pictureSize;  // empty: as large as fits
  UINT m_loadedHover = 0;
  UINT m_loadedIdle = 0;
  bool m_hovered = false;
  std::atomic<bool> m_held{false};
  bool m_drawBorder = false;
  IMainFrame* m_rightClickTarget = nullptr;
  UINT m_rightClickId = 0;
};
