/*
 * Carries out one command line and returns. InitInstance sets up tracing, the instance count and
 * the language, then ProcessCommandLine chooses between a power action and a job. A power action
 * passes through the modal count-down and runs only if that was accepted. A job is parsed, rebuilt
 * as a mailbox command and written to the mailbox; the TV program is started with the same command
 * only if no instance owns the device slot afterwards.
 */
#include "kestrune/VantrelApp.h"

#include <QApplication>
#include <QDialog>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "foundation/CmdLineParams.h"
#include "foundation/system/CmdLineProcess.h"
#include "foundation/system/DeviceInstanceCheck.h"
#include "foundation/LangMaster.h"
#include "foundation/system/MailboxWriter.h"
#include "foundation/system/Registry.h"
#include "foundation/StartProcess.h"
#include "foundation/Trace.h"
#include "kestrune/CountDownDlg.h"
#include "platform/ipc/SharedBlock.h"
#include "platform/power/Power.h"
#include "resources/lang/KestruneResource.h"

namespace {

// The pieces of the text between ";" separators; runs of ";" give no empty pieces.
std::vector<std::string> SplitAtSemicolons(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    // With no further separator, find returns npos and min turns it into the text's end; start
    // then passes the size and the loop ends. So "-E;;3" gives "-E" and "3", and an empty text
    // gives nothing.
    size_t end = std::min(text.find(';', start), text.size());
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// Text without leading digits gives 0 and "3x" gives 3. The clamp matters where long has 64 bits:
// 4294967299 would be cut to 3, a shutdown, but becomes INT_MAX, which ExecuteCommand refuses.
int DecimalNumber(const std::string& text) {
  long value = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

void PowerAction(platform::PowerAction action) {
  platform::PowerResult result = platform::RequestPowerAction(action);
  if (!result.ok) TraceErr("Kestrune: %s failed: %s", platform::PowerActionName(action),
                           result.error.c_str());
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

}  // namespace

CVantrelApp::CVantrelApp(int& argc, char** argv) : m_argc(argc), m_argv(argv) {
  SetTraceTag("KESTRUNE");
  glbLogTraces = FALSE;  // Kestrune writes no log file
  platform::SetPowerRecorder([](const std::string& line) { TraceImportant("%s", line.c_str()); });
}

// The recorder is registered outside this object, so it has to be taken back when the object goes.
CVantrelApp::~CVantrelApp() { platform::SetPowerRecorder({}); }

BOOL CVantrelApp::InitInstance() {
  ReadTraceLevel();
  CountInstance();
  // The language must be ready before the command runs, since the count-down takes its texts from
  // it.
  glbLangMaster.SetStringTable(KestruneStringTable());
  glbLangMaster.Init("Kestrune");
  const std::string command = JoinArguments(m_argc, m_argv);
  if (!command.empty()) {
    TraceMsg("CMD: %s", command.c_str());
    ProcessCommandLine(command.c_str(), command.size());
  }
  return FALSE;
}

void CVantrelApp::ReadTraceLevel() {
  CRegistry registry;
  DWORD level = 0;
  if (!registry.ReadDWORD(REGISTRY_KEY, "TraceLevel", level)) {
    // A missing value is written with a default, so the entry exists in the registry for someone
    // to change.
    registry.WriteDWORD(REGISTRY_KEY, "TraceLevel", 1);
    glbTraceLevel = TRACE_ERROR;
    return;
  }
  // Capped because a DWORD above INT_MAX would turn into a negative level.
  glbTraceLevel = static_cast<int>(std::min<DWORD>(level, INT_MAX));
}

void CVantrelApp::CountInstance() {
  int error = 0;
  // Held in a member, so this process keeps the block open until the application object is
  // destroyed. A failure here costs only the trace of the first instance; the command still runs.
  m_pInstance = platform::SharedBlock::Open(INSTANCE_BLOCK, 2 * sizeof(uint32_t), &error);
  if (!m_pInstance) {
    TraceErr("Kestrune: instance counter not available: %s", std::strerror(error));
    return;
  }
  // The counter lies in memory shared by processes. An atomic that fell back to a lock would use
  // one private to each process and protect nothing between them.
  static_assert(std::atomic_ref<uint32_t>::is_always_lock_free);
  std::atomic_ref<uint32_t> counter(*static_cast<uint32_t*>(m_pInstance->Data()));
  // Stored plus one: the process that finds 0 brings the count from -1 to 0.
  if (counter.fetch_add(1) == 0) TraceInfo("Kestrune First Instance");
}

void CVantrelApp::ProcessCommandLine(const char* text, size_t length) {
  if (!text || length == 0) {
    TraceMsg("Kestrune: Invalid CmdLine!");
    return;
  }
  // Only this bounded head is tested for the power form; a job gets the whole text below. strnlen
  // also ends the head at an embedded null character.
  const std::string head(text, strnlen(text, std::min(length, POWER_FORM_LENGTH)));
  std::vector<std::string> pieces = SplitAtSemicolons(head);
  if (!pieces.empty() && pieces[0] == "-E") {
    // "-E" without a number is refused here and does not fall through to the job path.
    if (pieces.size() < 2) {
      TraceMsg("Kestrune: Invalid Argument!");
      return;
    }
    ExecuteCommand(DecimalNumber(pieces[1]));
    return;
  }
  StartCmdlineProcess(text, length);
}

void CVantrelApp::ExecuteCommand(int n) {
  // Checked before the GUI object is made, so a wrong number needs no display.
  if (n < 2 || n > 4) {
    TraceErr("Kestrune: ExecuteCommand Error.");
    return;
  }
  // A QDialog needs a QApplication, so one is made on demand unless the process has one already.
  // It is a member and therefore outlives the local dialog.
  if (!QApplication::instance()) m_pApplication = std::make_unique<QApplication>(m_argc, m_argv);
  CCountDownDlg dialog(n);
  if (dialog.DoModal() != QDialog::Accepted) return;
  switch (n) {
    case 2: Standby(); break;
    case 3: Shutdown(); break;
    case 4: Hibernate(); break;
  }
}

void CVantrelApp::StartCmdlineProcess(const char* text, size_t length) {
  if (!text || length == 0) return;
  if (length >= COMMAND_BUFFER_SIZE) {
    TraceErr("Kestrune::StartCmdlineProcess() command of %zu characters refused, at most %zu",
             length, COMMAND_BUFFER_SIZE - 1);
    return;
  }
  // The text ends at its first null character even if length says more, so a nonzero length can
  // still give an empty command, which is refused next.
  const std::string command(text, strnlen(text, length));
  if (command.empty()) {
    TraceErr("StartCmdlineProcess: Invalid command line");
    return;
  }
  CCmdLineParams params;
  if (!ParseCmdLine(command.c_str(), params, TRUE, FALSE)) {
    TraceErr("Kestrune::StartCmdlineProcess() ParseCmdLine() failed!");
    return;
  }
  const int category = params.GetDeviceType(0);
  const int index = params.GetDeviceIndex(0);
  // The parsed device type and index choose the slot in the instance table, so negative values are
  // refused before the lookup.
  if (category < 0 || index < 0) {
    TraceErr("Kestrune::StartCmdlineProcess() Invalid Device Type+Index");
    return;
  }
  CDeviceInstanceCheck table(DEVICE_TABLE);
  if (!table.GetData()) {
    TraceErr("Kestrune::StartCmdlineProcess: Invalid Pointer pDeviceInstanceCheck");
    return;
  }
  const WORD slot = static_cast<WORD>(index);
  table.GetInstance(category, slot, nullptr, nullptr);
  std::string keyPath;
  // The product key from the job leads to the registry path under which the mailbox is written;
  // without it the job cannot be handed over at all.
  if (!CCmdLineProcess::GetRegistryKey(params.m_strProductKey.c_str(), keyPath)) {
    TraceErr("Kestrune::StartCmdlineProcess() GetRegistryKey() fail!");
    return;
  }
  // The job's time travels with it: a command left behind by a cut hand-over must not record
  // at some later start of the TV program.
  params.m_tJobTime = static_cast<int64_t>(std::time(nullptr));
  std::string mailboxCommand;
  BuildMailboxCmdLine(&params, mailboxCommand);
  if (mailboxCommand.size() > kMailboxMaxCommand) {
    // The time is an addition: a command that only fits without it still goes, as before.
    params.m_tJobTime = 0;
    BuildMailboxCmdLine(&params, mailboxCommand);
  }
  // Measures the command as it now stands, with or without the time. Nothing has been written yet,
  // so a refused job leaves the mailbox untouched.
  if (mailboxCommand.size() > kMailboxMaxCommand) {
    TraceErr("Kestrune::StartCmdlineProcess() mailbox command of %zu characters refused, at "
             "most %zu",
             mailboxCommand.size(), kMailboxMaxCommand);
    return;
  }
  // The job counts as handed over once the TV program has taken it (it notes so in the job
  // store): a launcher that dies from here on leaves a job the job list shows as missed.
  (void)WriteMailboxCommand(keyPath.c_str(), mailboxCommand);
  // Asked again after the write: an instance that closed meanwhile will not take the command.
  if (table.GetInstance(category, slot, nullptr, nullptr)) return;
  // A missing display is only traced; the start is still tried.
  if (!HasDisplay())
    TraceErr("Kestrune::StartCmdlineProcess() neither DISPLAY nor WAYLAND_DISPLAY is set");
  if (!StartProgram(params.m_strProgramPath, mailboxCommand))
    TraceImportant("Kestrune::StartCmdlineProcess() Could't start %s",
                   params.m_strProgramPath.c_str());
}

BOOL CVantrelApp::StartProgram(const std::string& program, const std::string& command) {
  DWORD exitCode = 0;
  // The command goes in as a list of one element, so blanks inside it do not split it into several
  // arguments. The exit code is not passed on.
  return StartProcessAndWait(program, {command}, exitCode, FALSE, nullptr, TRUE);
}

void CVantrelApp::Standby() {
  // Traced before the request, so the line is out before the machine goes down; PowerAction adds a
  // trace only on failure. The other two actions follow the same order.
  TraceImportant("## STANDBY ##");
  PowerAction(platform::PowerAction::Standby);
}

void CVantrelApp::Shutdown() {
  TraceImportant("## SHUTDOWN ##");
  PowerAction(platform::PowerAction::PowerOff);
}

void CVantrelApp::Hibernate() {
  TraceImportant("## HIBERNATE ##");
  PowerAction(platform::PowerAction::Hibernate);
}
