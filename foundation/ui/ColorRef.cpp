/*
 * Turns colour numbers with red in the lowest byte into Qt colours and tooltip styles.
 */
#include "foundation/ui/ColorRef.h"

#include <QString>
#include <QWidget>

QColor ColorFromRef(DWORD colorRef) {
  // 0x00FF8000 gives red 0, green 128, blue 255; the top byte is ignored.
  return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

void SetToolTipColor(QWidget* widget, DWORD colorRef) {
  const QColor colour = ColorFromRef(colorRef);
  // Replaces any style sheet set on the widget itself before.
  widget->setStyleSheet(QString("QToolTip { background-color: rgb(%1, %2, %3); color: black; }")
                            .arg(colour.red())
                            .arg(colour.green())
                            .arg(colour.blue()));
}
