/*
 * Covers the shell side of the platform layer: finding the user's folders, starting child
 * processes and writing desktop launchers. The folder tests feed the parser literal texts or point
 * HOME and the XDG variables elsewhere for their scope. The process tests mostly go through
 * RunShell(), which captures what a child prints over a pipe and then collects its exit status, so
 * a child can report its own working folder, descriptors, environment or session. The launcher
 * tests compare quoted command lines and the written file with exact text.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/shell/DesktopEntry.h"
#include "platform/shell/Process.h"
#include "platform/shell/UserFolders.h"
#include "tests/common/ScopedEnv.h"

namespace {

using testing_support::ScopedEnv;

// Runs a shell command and gives its exit status and standard output.
struct ShellRun {
  // SpawnProcess's return value, 0 for a started child. It stays -1 when the pipe could not be
  // made; `end` is filled in only after a successful start.
  int result = -1;
  platform::ProcessEnd end;
  std::string output;
};

ShellRun RunShell(const std::string& command, const platform::SpawnOptions& base = {}) {
  ShellRun run;
  int pipeFds[2];
  // Close-on-exec keeps the pipe's own two descriptors out of the program that is started; the
  // child is meant to see the write end only as its standard output.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  platform::SpawnOptions options = base;
  options.stdoutFd = pipeFds[1];
  int pid = 0;
  run.result = platform::SpawnProcess("sh", {"-c", command}, options, pid);
  // The parent's copy of the write end must go before the loop below: read() reports the end of
  // the data only once no writer is left, so the loop would otherwise never finish.
  close(pipeFds[1]);
  char buffer[256];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
  close(pipeFds[0]);
  // Waiting comes after the pipe has been drained. A child that prints more than the pipe holds
  // blocks until someone reads, and waiting first would leave both sides stuck.
  if (run.result == 0) platform::WaitForProcess(pid, run.end);
  return run;
}

TEST(UserDirs, ReadsOnlyWellFormedLines) {
  struct {
    const char* text;
    const char* kind;
    const char* expected;
  } cases[] = {
      {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "VIDEOS", "/home/u/Videos"},
      {"# comment\nXDG_MUSIC_DIR=\"/srv/music\"\n", "MUSIC", "/srv/music"},
      {"XDG_MUSIC_DIR=\"$HOME\"", "MUSIC", "/home/u"},
      {"  XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"", "DESKTOP", "/home/u/My \"Desk\""},
      {"XDG_VIDEOS_DIR=\"relative/videos\"", "VIDEOS", ""},     // neither absolute nor $HOME
      {"XDG_VIDEOS_DIR=\"$HOMEX/videos\"", "VIDEOS", ""},       // not the $HOME variable
      {"XDG_VIDEOS_DIR=\"/unclosed", "VIDEOS", ""},              // quote never closed
      {"XDG_VIDEOS_DIR=/no/quotes", "VIDEOS", ""},
      {"XDG_MUSIC_DIR=\"/a\"\nXDG_MUSIC_DIR=\"/b\"", "MUSIC", "/b"},  // the last one wins
      {"XDG_MUSIC_DIR=\"/a\"", "VIDEOS", ""},
      {"", "VIDEOS", ""},
      {"\x01\xff\0garbage\"\"\n=", "VIDEOS", ""},
  };
  // The home folder is passed in as an argument, so these cases do not depend on the environment.
  // An empty result means that no usable line was found.
  for (const auto& c : cases)
    EXPECT_EQ(platform::FindUserDir(c.text, c.kind, "/home/u"), c.expected) << c.text;
}

TEST(UserDirs, FolderFromConfigFileElseHome) {
  std::string config = platform::JoinPath(platform::Root(), "config");
  ASSERT_TRUE(platform::MakeDirs(config));
  ScopedEnv home("HOME", "/home/tester");
  ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
  std::ofstream(platform::JoinPath(config, "user-dirs.dirs")) << "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n";
  EXPECT_EQ(platform::UserDirFolder("VIDEOS"), "/home/tester/Filme");
  // The file names no music folder, so the answer is the home folder itself and not an error or an
  // empty path.
  EXPECT_EQ(platform::UserDirFolder("MUSIC"), "/home/tester");
  EXPECT_EQ(platform::ConfigHomeFolder(), config);
}

TEST(UserDirs, RelativeBaseFoldersAreIgnored) {
  ScopedEnv home("HOME", "/home/tester");
  ScopedEnv data("XDG_DATA_HOME", "relative/data");
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  // A relative XDG path counts as not set, so the default below HOME is used, just as for the
  // config folder, whose variable really is unset here.
  EXPECT_EQ(platform::DataHomeFolder(), "/home/tester/.local/share");
  EXPECT_EQ(platform::ConfigHomeFolder(), "/home/tester/.config");
  ScopedEnv data2("XDG_DATA_HOME", "/xdg/data");
  EXPECT_EQ(platform::DataHomeFolder(), "/xdg/data");
}

TEST(Spawn, ExitCodeArgumentsAndSearchPath) {
  // With nothing after the command, sh sets $0 to its own name and $1 is empty. printf repeats its
  // format for each argument, giving "sh|" and then "|".
  ShellRun run = RunShell("printf '%s|' \"$0\" \"$1\"; exit 7");
  ASSERT_EQ(run.result, 0);
  EXPECT_TRUE(run.end.exited);
  EXPECT_EQ(run.end.code, 7);
  EXPECT_EQ(run.output, "sh||");
  // Arguments are passed as they are, with no shell in between.
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  platform::SpawnOptions options;
  options.stdoutFd = pipeFds[1];
  int pid = 0;
  // echo joins its arguments with single blanks. A shell in between would have expanded $HOME,
  // ended the command at ";" and removed the quotes.
  ASSERT_EQ(platform::SpawnProcess("/bin/echo", {"a b", "$HOME", ";", "\"q\""}, options, pid), 0);
  close(pipeFds[1]);
  char buffer[128] = {};
  ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
  close(pipeFds[0]);
  platform::ProcessEnd end;
  ASSERT_EQ(platform::WaitForProcess(pid, end), 0);
  // A failed read returns -1, which must not be turned into a string length.
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "a b $HOME ; \"q\"\n");
}

TEST(Spawn, WorkingFolderIsTheChildsOnly) {
  std::string folder = platform::JoinPath(platform::Root(), "work");
  ASSERT_TRUE(platform::MakeDirs(folder));
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  platform::SpawnOptions options;
  options.workingFolder = folder;
  ShellRun run = RunShell("pwd", options);
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(run.output, folder + "\n");
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
  // A folder that cannot be entered has to show up as an error of the spawn call itself, not as
  // the exit status of a child.
  options.workingFolder = folder + "/missing";
  EXPECT_NE(RunShell("true", options).result, 0);
}

TEST(Spawn, ChildInheritsNoDescriptorAndGetsEnvironment) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 0);
  // F_DUPFD gives the lowest free descriptor from 200 up, also without close-on-exec. A number
  // that high will not be confused with one the shell opens for its own use.
  int high = fcntl(fd, F_DUPFD, 200);
  ASSERT_GE(high, 200);
  platform::SpawnOptions options;
  options.environment = {"LUMIVOX_SPAWN_TEST=hello", "HOME=/elsewhere"};
  // The shell looks among its own open descriptors. The second echo runs either way, so an
  // inherited descriptor adds a "leaked" line and breaks the comparison below.
  ShellRun run = RunShell("[ -e /proc/self/fd/" + std::to_string(high) +
                         " ] && echo leaked; echo $LUMIVOX_SPAWN_TEST $HOME",
                     options);
  close(high);
  close(fd);
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(run.output, "hello /elsewhere\n");
}

// The session id of the shell the test started, read from its /proc stat line (field 6).
pid_t SessionOfShell(const platform::SpawnOptions& options, int& shellPid) {
  // $$ is the shell's own process id, even in the arguments of cat, so the stat line describes the
  // shell and not cat. The id is printed first, where atoi stops at the line end.
  ShellRun run = RunShell("echo $$; cat /proc/$$/stat", options);
  if (run.result != 0) return -1;
  shellPid = std::atoi(run.output.c_str());
  // Searching from the end also copes with a name that contains a bracket. The fields after it are
  // state, parent, group and session.
  size_t close = run.output.rfind(')');  // the command name may hold blanks
  if (close == std::string::npos) return -1;
  std::istringstream fields(run.output.substr(close + 1));
  std::string state;
  long parent = 0, group = 0, session = -1;
  fields >> state >> parent >> group >> session;
  return static_cast<pid_t>(session);
}

TEST(Spawn, NewSessionOnlyWhenAskedFor) {
  platform::SpawnOptions options;
  int shellPid = 0;
  EXPECT_EQ(SessionOfShell(options, shellPid), getsid(0));
  options.newSession = true;
  pid_t session = SessionOfShell(options, shellPid);
  EXPECT_GT(shellPid, 0);
  // A process that opens a new session becomes its leader, so the session id equals its own
  // process id.
  EXPECT_EQ(session, shellPid);
  EXPECT_NE(session, getsid(0));
}

TEST(Spawn, MissingProgramFailsAndStrangersAreNotWaited) {
  int pid = 0;
  // The failure to run the program is reported by the call itself, with the error number, so the
  // caller needs no wait to learn of it.
  EXPECT_EQ(platform::SpawnProcess("/nonexistent/program", {}, {}, pid), ENOENT);
  EXPECT_NE(platform::SpawnProcess("no-such-program-lumivox", {}, {}, pid), 0);
  EXPECT_NE(platform::SpawnProcess("", {}, {}, pid), 0);
  platform::ProcessEnd end;
  // The parent of this process exists but is not its child, which is what ECHILD stands for.
  EXPECT_EQ(platform::WaitForProcess(getppid(), end), ECHILD);
}

TEST(Spawn, ExecutablePathIsThisProgram) {
  std::string exe = platform::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  // Tied to the name of the test binary: renaming that target means changing this text.
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "platform_shell_tests");
}

}  // namespace

namespace {

// The first word is the program, the others are its arguments.
struct ExecCase {
  std::vector<std::string> words;
  const char* line;  // as it stands in the file
};

TEST(DesktopEntry, ExecLineQuotesEscapesAndDoublesPercent) {
  // A percent sign is doubled but needs no quotes: "/opt/100%/telvana" becomes /opt/100%%/telvana.
  // An empty argument must be written as "" or it would vanish from the line.
  const ExecCase cases[] = {
      {{"/usr/bin/telvana", "010100"}, "/usr/bin/telvana 010100"},
      {{"/opt/my tv/telvana", "010100"}, "\"/opt/my tv/telvana\" 010100"},
      // Inside quotes ", `, $ and \ are escaped, and the file escapes the backslash again.
      {{"/opt/a$b\"c/telvana"}, "\"/opt/a\\\\$b\\\\\"c/telvana\""},
      {{"/opt/100%/telvana", ""}, "/opt/100%%/telvana \"\""},
  };
  for (const ExecCase& c : cases) {
    std::vector<std::string> args(c.words.begin() + 1, c.words.end());
    EXPECT_EQ(platform::DesktopExecLine(c.words[0], args), c.line) << c.words[0];
  }
}

TEST(DesktopEntry, WritesAnExecutableLauncher) {
  const std::string folder = platform::JoinPath(platform::Root(), "desktop-entry");
  platform::MakeDirs(folder);
  const std::string path = platform::JoinPath(folder, "Sat.desktop");
  // The line end in the name has to be written as the two characters \n; left raw, "TV" would
  // stand on a line of its own and break the file's key=value form.
  platform::DesktopEntry entry{"Sat\nTV", "A comment.", "/usr/bin/telvana", {"010100"}, {}};
  ASSERT_EQ(platform::WriteDesktopEntry(path, entry), 0);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Sat\\nTV\nComment=A comment.\n"
            "Exec=/usr/bin/telvana 010100\nTerminal=false\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // After a successful write no file with the ".new" suffix may be left beside the launcher.
  EXPECT_FALSE(platform::IsFile(path + ".new"));
  // A folder that does not exist: the error, and no file.
  EXPECT_NE(platform::WriteDesktopEntry(folder + "/missing/x.desktop", entry), 0);
}

}  // namespace
