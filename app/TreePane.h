// The channel tree pane of the main window. The channel tree is made here and nowhere else.
#pragma once

class CProgramServices;
class IBDATreeView;
class QWidget;

// Makes the tree inside the parent, registers it in the services and hands back its widget; tree
// receives its interface.
QWidget* CreateTreeView(CProgramServices& services, QWidget* parent, IBDATreeView*& tree);
