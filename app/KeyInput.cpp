#include "app/KeyInput.h"

#include <QKeyEvent>
#include <QWidget>

#include "app/CommandDispatcher.h"
#include "foundation/Trace.h"
#include "graph/FilterGraph.h"
#include "platform/threads/TickClock.h"
#include "remote/RemoteSubsystem.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"
#include "settings/pages/VirtualKeyNameTable.h"

namespace {

// Keys within 500 / count ms of the last accepted one are dropped.
constexpr DWORD kRepeatWindowMs = 500;
// A key-down later than this after the one before starts a new count.
constexpr DWORD kKeyPauseMs = 180;

// The one key filter of the frame and its video windows: every key press and release goes to
// the key intake and no further.
class CFrameKeyFilter : public QObject {
 public:
  explicit CFrameKeyFilter(CKeyInput& input) : m_input(input) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
      return QObject::eventFilter(watched, event);
    m_input.OnKeyEvent(*static_cast<QKeyEvent*>(event));
    return true;
  }

 private:
  CKeyInput& m_input;
};

}  // namespace

CKeyInput::CKeyInput(IKeyHost& host, CCommandDispatcher& commands, CProgramServices& services)
    : m_host(host), m_commands(commands), m_services(services),
      m_pKeyFilter(std::make_unique<CFrameKeyFilter>(*this)) {}

void CKeyInput::FilterKeysOf(QWidget* widget) {
  if (widget) widget->installEventFilter(m_pKeyFilter.get());
}

void CKeyInput::RegisterCommands(CCommandTable& table) {
  table.Add(CMD_MOUSECONTROLON, CMD_MOUSECONTROLOFF, [this](UINT command, CFilterGraph*) {
    const bool on = command == CMD_MOUSECONTROLON;
    m_nLayoutId = on ? 7 : 1;
    (void)glbSettings->SetCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
  });
  for (UINT code : {UINT(CMD_MOUSEUP), UINT(CMD_MOUSEDOWN), UINT(CMD_MOUSELEFT),
                    UINT(CMD_MOUSERIGHT), UINT(CMD_MOUSELBCLICK)})
    table.Add(code, [this](UINT command, CFilterGraph*) {
      m_mouse.Execute(CMouseEvent::ActionOfCommand(WORD(command)));
    });
}

int CKeyInput::GetLayoutID() {
  if (m_nLayoutId == 7) return m_nLayoutId;  // mouse mode
  CFilterGraph* graph = EngineGraph(m_services.GetCurrentGraph(FALSE));
  if (!graph) return m_nLayoutId;
  int layout = 1;
  if (graph->GetTypeGraph() == GRAPH_PLAY)
    layout = 2;
  else if (m_host.IsDialogOpen(IKeyHost::LAYOUT_CAM))
    layout = 3;
  else if (m_host.IsDialogOpen(IKeyHost::LAYOUT_GUIDE))
    layout = 5;
  if (m_host.IsDialogOpen(IKeyHost::LAYOUT_TELETEXT)) layout = 4;
  m_nLayoutId = layout;
  return layout;
}

void CKeyInput::OnKeyCommand(BOOL remote, DWORD key, int repeat) {
  const char* who = remote ? "OnIRCommand" : "OnKeyboardCommand";
  DWORD& lastTick = remote ? m_dwLastRemoteTick : m_dwLastKeyTick;
  const DWORD now = platform::TickCount();
  if (repeat != 0) {
    if (now - lastTick <= kRepeatWindowMs / DWORD(repeat)) return;
  } else {
    m_mouse.ResetStep();
  }
  lastTick = now;
  const int layout = GetLayoutID();
  const CTransTable& table = remote ? static_cast<const CTransTable&>(glbRemoteTransTable)
                                    : static_cast<const CTransTable&>(glbKeyboardTransTable);
  const KeyLookup found = table.LookupKey(layout, key, repeat);
  switch (found.result) {
    case KeyLookup::NO_LAYOUT: TraceMsg("CMainFrame::%s()pRCLayout = NULL", who); return;
    case KeyLookup::NO_ENTRY: return;
    case KeyLookup::REPEAT_DROPPED:
      TraceMsg("CMainFrame::%s() Return weil Repeat for Commando: %s", who,
               found.entry ? found.entry->m_strText.c_str() : "");
      return;
    case KeyLookup::COMMAND: break;
  }
  if (remote && m_bPointerOnly &&
      (found.command < CMD_MOUSECONTROLON || found.command > CMD_MOUSELBCLICK)) {
    TraceMsg("CMainFrame::OnIRCommand() only the pointer now, dropped: %u", UINT(found.command));
    return;
  }
  switch (layout) {
    case 1:
    case 2:
    case 7: (void)m_commands.DispatchCommand(found.command); return;
    // Keyboard keys reach the dispatcher only; the dialogs read their own keys.
    case IKeyHost::LAYOUT_CAM:
    case IKeyHost::LAYOUT_TELETEXT:
    case IKeyHost::LAYOUT_GUIDE:
      if (!remote) break;
      m_host.DialogCommand(layout, found.command);
      return;
    default: break;
  }
  TraceMsg("CMainFrame::%s() UnknowCmd: %d", who, layout);
  TraceBeep();
}

void CKeyInput::OnIRCommand(DWORD keyCode, int repeat) { OnKeyCommand(TRUE, keyCode, repeat); }

void CKeyInput::OnKeyboardCommand(WORD virtualKey, int count) {
  OnKeyCommand(FALSE, virtualKey, count);
}

void CKeyInput::OnKeyEvent(const QKeyEvent& event) {
  if (event.type() == QEvent::KeyRelease) {
    // Qt reports a release for every auto-repeat as well: only the real one ends the count.
    if (!event.isAutoRepeat()) m_nKeyRepeat = 0;
    return;
  }
  if (event.type() != QEvent::KeyPress) return;
  CFilterGraph* graph =
      event.key() == Qt::Key_Escape ? EngineGraph(m_services.GetCurrentGraph(FALSE)) : nullptr;
  if (graph && graph->IsFullScreen()) {
    // The picture covers the screen and every control: Escape is the way back.
    (void)m_commands.DispatchCommand(CMD_FULLONOFF);
    return;
  }
  const DWORD now = platform::TickCount();
  if (now - m_dwLastKeyDownTick > kKeyPauseMs) m_nKeyRepeat = 0;
  const WORD key = VirtualKeyFromQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
  // Counted before the command runs: a command may let the window system's events through (a
  // tuning does), and the key's release among them must end this count, not an earlier one.
  const int count = m_nKeyRepeat++;
  m_dwLastKeyDownTick = now;
  if (key) OnKeyboardCommand(key, count);
}
