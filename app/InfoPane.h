// The info pane of the main window. The info view is made here and nowhere else; until it is
// built in, the pane is an empty panel in the info view's background colour.
#pragma once

class IBDAInfoView;
class QWidget;

// Makes the info view inside the parent, registers it in the settings object and hands back
// its widget; view receives its interface.
QWidget* CreateInfoView(QWidget* parent, IBDAInfoView*& view);
