// Kestrune's application object. Kestrune has no window of its own: the scheduled jobs and the
// TV program start it with one command, it carries the command out and ends.
//
// Command line (the arguments after the program name, joined with single blanks):
//   "-E;n"       power action n after a 30-second count-down: 2 standby, 3 shut down,
//                4 hibernate;
//   other text   a job command: the parameter part of a scheduled job's command line (see
//                CmdLineParams.h), handed to the TV program through the command mailbox, and
//                on its command line when no running instance owns the job's receiver;
//   nothing      nothing.
// Every failure is traced with the tag "KESTRUNE"; the program ends normally in every case.
//
// GUI thread (the program's only thread). The GUI application object is made only for a power
// action, so a job is handed over without a display.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/core/Types.h"

class QApplication;
namespace platform {
class SharedBlock;
}

class CVantrelApp {
 public:
  // A job command is copied into a buffer of this size: at most 1039 characters.
  static constexpr size_t COMMAND_BUFFER_SIZE = 1040;
  // The part of the command line looked at for the power form.
  static constexpr size_t POWER_FORM_LENGTH = 259;
  static constexpr const char* REGISTRY_KEY = "SOFTWARE\\Korvalen\\Kestrune";
  // The block all Kestrune processes share: two 32-bit words, the first counting the processes
  // started while one of them lived, each stored plus one so a new (zero) block reads -1.
  static constexpr const char* INSTANCE_BLOCK = "Instance";
  static constexpr const char* DEVICE_TABLE = "Zorb-BDA";

  // argc and argv must outlive the object (the GUI application object keeps them).
  CVantrelApp(int& argc, char** argv);
  ~CVantrelApp();
  CVantrelApp(const CVantrelApp&) = delete;
  CVantrelApp& operator=(const CVantrelApp&) = delete;

  // Trace level, instance count, language, then the command line. Returns FALSE: the program
  // ends after it.
  BOOL InitInstance();

  // Dispatches the command line: the power form or a job.
  void ProcessCommandLine(const char* text, size_t length);
  // Power action n (2, 3 or 4) after the count-down; other values are traced and ignored.
  void ExecuteCommand(int n);
  // Hands a job command to the TV program.
  void StartCmdlineProcess(const char* text, size_t length);
  // Starts the TV program with the mailbox command as its one argument, in a session of its
  // own (it outlives Kestrune and the job's service). TRUE when it was started.
  BOOL StartProgram(const std::string& program, const std::string& command);

  void Standby();
  void Shutdown();
  void Hibernate();

 private:
  void ReadTraceLevel();
  void CountInstance();

  int& m_argc;
  char** m_argv;
  std::unique_ptr<QApplication> m_pApplication;
  std::unique_ptr<platform::SharedBlock> m_pInstance;
};
