// The splitter of the main window's panes. It tells a user's finished drag of a divider from
// the other layout passes, for the layout code that stores the pane sizes.
#pragma once

#include <QSplitter>

#include <functional>

#include "platform/core/Types.h"

class CSplitterFrame : public QSplitter {
 public:
  CSplitterFrame(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    setChildrenCollapsible(false);
    setHandleWidth(4);
    connect(this, &QSplitter::splitterMoved, this, [this] { StopTracking(TRUE); });
  }
  // Ends a drag: with accept the flag is 1 while the layout follows the drag.
  void StopTracking(BOOL accept) {
    if (!accept) return;
    m_bTrackingAccepted = 1;
    if (m_onTracked) m_onTracked();
    m_bTrackingAccepted = 0;
  }
  void SetTrackedAction(std::function<void()> action) { m_onTracked = std::move(action); }
  int IsTrackingAccepted() const { return m_bTrackingAccepted; }

 private:
  int m_bTrackingAccepted = 0;
  std::function<void()> m_onTracked;
};
