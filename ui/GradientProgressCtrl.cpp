/*
 * Paints a progress bar whose colour runs from a start through a middle to an end colour, with an
 * optional percentage on top. Range and position are stored as given, and IsEmpty decides whether
 * they make a bar at all. Fraction, PercentText and paintEvent all rely on that test. The two
 * halves of the gradient are painted one after the other by DrawHalf, which also tells where the
 * bar stopped.
 */
#include "ui/GradientProgressCtrl.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/ui/ColorRef.h"

CGradientProgressCtrl::CGradientProgressCtrl(QWidget* parent)
    : QWidget(parent), m_clrBk(palette().color(QPalette::Button)) {}

void CGradientProgressCtrl::SetRange(int lower, int upper) {
  m_nLower = lower;
  m_nUpper = upper;
  // The position returns to the lower end, so SetPos has to follow SetRange for a bar to show.
  m_nPos = lower;
  update();
}

void CGradientProgressCtrl::GetRange(int& lower, int& upper) const {
  lower = m_nLower;
  upper = m_nUpper;
}

void CGradientProgressCtrl::SetPos(int position) {
  m_nPos = position;
  update();
}

// The colour setters request no repaint; a new colour shows the next time the widget is painted,
// for example after SetPos.
void CGradientProgressCtrl::SetStartColor(DWORD colorRef) { m_clrStart = ColorFromRef(colorRef); }
void CGradientProgressCtrl::SetMiddleColor(DWORD colorRef) { m_clrMiddle = ColorFromRef(colorRef); }
void CGradientProgressCtrl::SetEndColor(DWORD colorRef) { m_clrEnd = ColorFromRef(colorRef); }
void CGradientProgressCtrl::SetBkColor(DWORD colorRef) { m_clrBk = ColorFromRef(colorRef); }
void CGradientProgressCtrl::SetTextColor(DWORD colorRef) { m_clrText = ColorFromRef(colorRef); }

void CGradientProgressCtrl::ShowPercent(BOOL on) {
  m_bShowPercent = on != FALSE;
  update();
}

bool CGradientProgressCtrl::IsEmpty() const {
  // A bar exists only for lower < position <= upper. This also keeps the division in Fraction away
  // from zero and from reversed ranges.
  return m_nUpper == m_nLower || m_nPos <= m_nLower || m_nPos > m_nUpper;
}

double CGradientProgressCtrl::Fraction() const {
  if (IsEmpty()) return 0.0;
  return double(m_nPos - m_nLower) / double(m_nUpper - m_nLower);
}

std::string CGradientProgressCtrl::PercentText() const {
  if (IsEmpty()) return {};
  char text[32];
  // Rounded to whole percent: position 2 in a range from 0 to 3 gives "67%".
  std::snprintf(text, sizeof text, "%.0f%%", Fraction() * 100.0);
  return text;
}

std::optional<double> CGradientProgressCtrl::DrawHalf(QPainter& painter, double x0, double x1,
                                                      const QColor& from, const QColor& to,
                                                      double fill) const {
  // As many bands as the largest step of one colour channel, sharing the half equally.
  const int bands = std::max({1, std::abs(to.red() - from.red()),
                              std::abs(to.green() - from.green()),
                              std::abs(to.blue() - from.blue())});
  const double width = (x1 - x0) / bands;
  for (int band = 0; band < bands; ++band) {
    // Runs from 0 to 1, so the first band has exactly the from colour and the last exactly the to
    // colour. A single band would divide by zero and uses 0 instead.
    const double t = bands > 1 ? double(band) / (bands - 1) : 0.0;
    const QColor colour(int(std::lround(from.red() + (to.red() - from.red()) * t)),
                        int(std::lround(from.green() + (to.green() - from.green()) * t)),
                        int(std::lround(from.blue() + (to.blue() - from.blue()) * t)));
    const double left = x0 + band * width;
    const double right = left + width;
    painter.fillRect(QRectF(left, 0, width, height()), colour);
    // The band that passes fill is painted whole and its right edge returned. With four bands over
    // 0 to 100 and fill at 60, the third band ends the bar at 75.
    if (right > fill) return right;
  }
  return std::nullopt;
}

void CGradientProgressCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (IsEmpty()) {
    painter.fillRect(rect(), palette().color(QPalette::Button));
    return;
  }
  const double full = width();
  const double fill = Fraction() * full;
  std::optional<double> stop = DrawHalf(painter, 0, full / 2, m_clrStart, m_clrMiddle, fill);
  // No value from the first half means that fill lies at or beyond the middle, so the second half
  // goes on from there. At the full position it normally returns none either, and no background is
  // painted.
  if (!stop) stop = DrawHalf(painter, full / 2, full, m_clrMiddle, m_clrEnd, fill);
  // Behind the band that crossed the position: the background.
  if (stop && *stop < full) painter.fillRect(QRectF(*stop, 0, full - *stop, height()), m_clrBk);
  if (m_bShowPercent) {
    painter.setPen(m_clrText);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
                     QString::fromStdString(PercentText()));
  }
}
