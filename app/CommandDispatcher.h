// The main window's dispatcher and its GUI thread queue. Every command code (buttons, key maps,
// the registered command message, the window's own code) is looked up in the table its owned
// objects filled and run; a command's waits let other events in, so a close asked for meanwhile
// waits until the outermost command has returned. Work from other threads reaches the GUI
// thread through the queue, in the order it was handed over.
//
// Threads: PostToGui, OnGui, PostCommandToGui and OnGuiAsCommand from any thread; the rest on
// the GUI thread. The pending list is guarded by its own lock, held alone.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "app/CommandTable.h"
#include "platform/core/Types.h"

class CProgramServices;
class QWidget;

// Work handed to the GUI thread.
class IGuiQueue {
 public:
  // Queues the work behind what waits there already; any thread. FALSE when it cannot be queued.
  virtual BOOL PostToGui(std::function<void()> work) = 0;
  // Runs the work at once on the GUI thread, queued from other threads.
  virtual void OnGui(std::function<void()> work) = 0;

 protected:
  ~IGuiQueue() = default;
};

class CCommandDispatcher : public IGuiQueue {
 public:
  // window: the window whose thread is the GUI thread and which a held-back close closes; the
  // services give the current graph. Both must outlive the dispatcher.
  CCommandDispatcher(QWidget& window, CProgramServices& services);
  CCommandDispatcher(const CCommandDispatcher&) = delete;
  CCommandDispatcher& operator=(const CCommandDispatcher&) = delete;

  // Filled while the window is made.
  CCommandTable& Table() { return m_table; }
  // Runs after every command the table ran.
  void SetAfterCommand(std::function<void()> after) { m_afterCommand = std::move(after); }

  // Runs a command: 0, or -1 (traced) for a code the table does not know. Only the low 16 bits
  // count; a toggle answers as the command it chose.
  int DispatchCommand(UINT code);
  // Runs the work as a command; a close held back meanwhile follows once the outermost one has
  // returned.
  void RunAsCommand(const std::function<void()>& work);
  // A close asked for now waits when a command runs: TRUE, and it follows the command.
  bool HoldCloseDuringCommand();

  // --- IGuiQueue ---
  BOOL PostToGui(std::function<void()> work) override;
  void OnGui(std::function<void()> work) override;
  // The same for work that tunes, records or rebuilds a graph: it runs as a command.
  BOOL PostCommandToGui(std::function<void()> work);
  void OnGuiAsCommand(std::function<void()> work);
  bool OnGuiThread() const;

  // A command or message nobody handles waits in a list (traced); oldest first.
  void QueueUnhandled(UINT command, const char* what);
  std::vector<UINT> PendingCommands() const;

 private:
  int DispatchOne(UINT code);

  QWidget& m_window;
  CProgramServices& m_services;
  CCommandTable m_table;
  std::function<void()> m_afterCommand;
  // Commands being carried out; a close that came meanwhile.
  int m_nCommandDepth = 0;
  bool m_bCloseAfterCommand = false;
  mutable std::mutex m_PendingLock;
  std::vector<UINT> m_arrPending;
};
