// A pane filled with one of the settings' colours (0x00BBGGRR), read at each paint.
#pragma once

#include <QPainter>
#include <QWidget>

#include "settings/BDASettings.h"

class CPanePanel : public QWidget {
 public:
  using ColorMember = RelaxedValue<DWORD> CBDASettings::*;
  CPanePanel(QWidget* parent, ColorMember color) : QWidget(parent), m_color(color) {
    setMinimumSize(0, 0);
  }
  static QColor ColorOf(DWORD value) {
    return QColor(int(value & 0xFF), int(value >> 8 & 0xFF), int(value >> 16 & 0xFF));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), ColorOf(glbSettings ? DWORD(glbSettings->*m_color) : 0));
  }

 private:
  ColorMember m_color;
};
