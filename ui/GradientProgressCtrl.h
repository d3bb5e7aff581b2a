// A progress bar filled with a colour gradient (start → middle → end colour over the whole
// width) up to the position, optionally with the percentage written over it. The fill and the
// percentage both measure the position from the lower bound; with equal bounds, or a position
// at or below the lower bound or above the upper one, the bar is empty.
//
// GUI thread only.
#pragma once

#include <QColor>
#include <QWidget>
#include <optional>
#include <string>

#include "platform/core/Types.h"

class CGradientProgressCtrl : public QWidget {
 public:
  explicit CGradientProgressCtrl(QWidget* parent = nullptr);

  // The position moves to the lower bound.
  void SetRange(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  void SetPos(int position);
  int GetPos() const { return m_nPos; }

  // Colours as the settings keep them (0x00BBGGRR).
  void SetStartColor(DWORD colorRef);
  void SetMiddleColor(DWORD colorRef);
  void SetEndColor(DWORD colorRef);
  void SetBkColor(DWORD colorRef);
  void SetTextColor(DWORD colorRef);
  // Whether the percentage is written over the bar (off at first).
  void ShowPercent(BOOL on);

  // The fraction of the bar that the position fills, 0 when the bar is empty.
  double Fraction() const;
  // The percentage text ("37%"), empty when the bar is empty.
  std::string PercentText() const;

  QSize sizeHint() const override { return {200, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool IsEmpty() const;
  // Draws one half of the gradient from x0 to x1 band by band, up to the first band whose right
  // edge lies beyond `fill`; that edge, or none when the whole half was drawn.
  std::optional<double> DrawHalf(QPainter& painter, double x0, double x1, const QColor& from,
                                 const QColor& to, double fill) const;

  int m_nLower = 0;
  int m_nUpper = 100;
  int m_nPos = 0;
  QColor m_clrStart{255, 0, 0};
  QColor m_clrMiddle{127, 0, 127};
  QColor m_clrEnd{0, 0, 255};
  QColor m_clrBk;
  QColor m_clrText{255, 255, 255};
  bool m_bShowPercent = false;
};
