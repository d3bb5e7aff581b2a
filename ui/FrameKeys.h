// Key commands work whatever control has the focus: the program's own controls hand every key
// press and release to the main window first, unchanged, and then handle it themselves.
//
// GUI thread only.
#pragma once

class QKeyEvent;
class QWidget;

// Sends a copy of the key event to the main window (the one the settings object knows), unless
// there is none or `from` is that window. Callers handle the event afterwards and accept it, so
// it does not reach the main window a second time through the parents.
void ForwardKeyToFrame(QWidget* from, const QKeyEvent* event);
