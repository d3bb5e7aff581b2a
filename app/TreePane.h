// The channel tree pane of the main window. The channel tree is made here and nowhere else.
#pragma once

class IBDATreeView;
class QWidget;

// Makes the tree inside the parent, registers it in the settings object and hands back its
// widget; tree receives its interface.
QWidget* CreateTreeView(QWidget* parent, IBDATreeView*& tree);
