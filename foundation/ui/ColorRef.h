// Colours as the settings keep them (0x00BBGGRR) on Qt widgets.
//
// GUI thread only.
#pragma once

#include <QColor>

#include "platform/core/Types.h"

class QWidget;

// A colour as the settings keep colours (0x00BBGGRR).
QColor ColorFromRef(DWORD colorRef);
// Gives the widget's tooltips the background colour (0x00BBGGRR, as the settings keep colours).
void SetToolTipColor(QWidget* widget, DWORD colorRef);
