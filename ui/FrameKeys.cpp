#include "ui/FrameKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <memory>

#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

void ForwardKeyToFrame(QWidget* from, const QKeyEvent* event) {
  IMainFrame* frame = glbSettings ? glbSettings->ProgramServices().m_pMainFrame.load() : nullptr;
  // The main window is a widget as well as the frame interface.
  auto* window = dynamic_cast<QWidget*>(frame);
  if (!window || window == from) return;
  std::unique_ptr<QEvent> copy(event->clone());
  QCoreApplication::sendEvent(window, copy.get());
}
