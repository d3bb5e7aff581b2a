/*
 * Runs numbered commands for the main window and brings work from other threads onto its thread. A
 * code passes from DispatchCommand through RunAsCommand to DispatchOne, which looks it up in the
 * table. RunAsCommand counts the nesting, and HoldCloseDuringCommand uses that count to defer a
 * close. Count and close flag have no lock, so they may be touched on the GUI thread alone.
 */
#include "app/CommandDispatcher.h"

#include <QThread>
#include <QWidget>

#include "foundation/Trace.h"
#include "graph/FilterGraph.h"
#include "platform/threads/HandOver.h"
#include "settings/ProgramServices.h"

CCommandDispatcher::CCommandDispatcher(QWidget& window, CProgramServices& services)
    : m_window(window), m_services(services) {}

int CCommandDispatcher::DispatchCommand(UINT code) {
  int result = 0;
  RunAsCommand([&] { result = DispatchOne(code); });
  return result;
}

int CCommandDispatcher::DispatchOne(UINT code) {
  const UINT command = code & 0xFFFF;
  const CCommandTable::Entry* entry = m_table.Find(command);
  if (!entry) {
    TraceMsg("Info: ExecCommand unknown!");
    TraceMsg("Info: ExecCommand return -1 !");
    return -1;
  }
  CFilterGraph* graph = EngineGraph(m_services.GetCurrentGraph(FALSE));
  // The chosen command is dispatched in full, one level deeper, so m_afterCommand runs once, for
  // that command, and an unknown choice yields -1.
  if (entry->toggle) return DispatchCommand(entry->toggle(graph));
  entry->run(command, graph);
  if (m_afterCommand) m_afterCommand();
  return 0;
}

void CCommandDispatcher::RunAsCommand(const std::function<void()>& work) {
  ++m_nCommandDepth;
  work();
  // Only the outermost return acts: from depth 2 the inner one leaves 1 and the flag stays set.
  // Clearing the flag first makes one held request give one close.
  if (--m_nCommandDepth == 0 && m_bCloseAfterCommand) {
    m_bCloseAfterCommand = false;
    (void)PostToGui([this] { m_window.close(); });
  }
}

bool CCommandDispatcher::HoldCloseDuringCommand() {
  if (m_nCommandDepth == 0) return false;
  TraceMsg("Info: CMainFrame: the close waits for the command being carried out");
  m_bCloseAfterCommand = true;
  return true;
}

BOOL CCommandDispatcher::PostToGui(std::function<void()> work) {
  return QMetaObject::invokeMethod(&m_window, platform::HandedOver(std::move(work)),
                                   Qt::QueuedConnection)
             ? TRUE
             : FALSE;
}

void CCommandDispatcher::OnGui(std::function<void()> work) {
  if (OnGuiThread())
    work();
  else
    (void)PostToGui(std::move(work));
}

BOOL CCommandDispatcher::PostCommandToGui(std::function<void()> work) {
  // RunAsCommand is called inside the queued work, so the depth changes on the GUI thread.
  return PostToGui([this, work = std::move(work)] { RunAsCommand(work); });
}

void CCommandDispatcher::OnGuiAsCommand(std::function<void()> work) {
  OnGui([this, work = std::move(work)] { RunAsCommand(work); });
}

bool CCommandDispatcher::OnGuiThread() const {
  return QThread::currentThread() == m_window.thread();
}

void CCommandDispatcher::QueueUnhandled(UINT command, const char* what) {
  std::lock_guard<std::mutex> guard(m_PendingLock);
  m_arrPending.push_back(command);
  TraceMsg("Info: CMainFrame: %s %u waits for its handler", what, command);
}

std::vector<UINT> CCommandDispatcher::PendingCommands() const {
  std::lock_guard<std::mutex> guard(m_PendingLock);
  // The copy is made before the guard releases the lock.
  return m_arrPending;
}
