// The channel tree pane of the main window. The channel tree is made here and nowhere else;
// until the channel management's tree is built in, the pane is an empty panel in the tree's
// colours that answers as a tree without items and files.
#pragma once

class IBDATreeView;
class QWidget;

// Makes the tree inside the parent, registers it in the settings object and hands back its
// widget; tree receives its interface.
QWidget* CreateTreeView(QWidget* parent, IBDATreeView*& tree);
