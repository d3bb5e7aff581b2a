// The channel tree view: the left pane of the main window that shows the visible tree of
// CChannelTree with the tree's pictures, fonts and colours, and turns clicks and keys into the
// main window's commands. The one view registers itself in the settings object while it lives.
//
// Keys: with a node selected, Delete deletes it (roots excepted) and Insert goes to the control;
// every other key is left to the main window (the event propagates to it), but for the up and
// down arrows while the parameter dialog is open on a service: they move the selection and the
// dialog shows the new one. Without a selected node every key goes to the control. GUI thread
// only.
#pragma once

#include <QTreeView>

#include "channels/ChannelTree.h"

class CBDATreeView : public QTreeView, public CChannelTree {
 public:
  explicit CBDATreeView(QWidget* parent = nullptr);
  ~CBDATreeView() override;

  // The trees, then the look: pictures, item height, font and colours of the settings.
  BOOL InitTreeCtrl() override;
  QWidget* GetWidget() override { return this; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void ApplyLook();
  void OnClicked(const QModelIndex& index);
};
