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

// A window that is closing calls it before it leaves the screen. If it has the keyboard, the
// keyboard goes to the program's window beneath it at once (the full-screen window, else the main
// window): left to the window manager, it moves only some time after the close, and a key typed
// in between reaches no window of the program. From now on, every key press and release that
// still reaches `window` or one of its controls goes to the main window instead, also a key that
// the window system sent to the window before it was gone and that is read after.
void HandKeysToFrameFromNowOn(QWidget* window);
