// Runs the built programs as a user runs them, each rig in a platform root of its own, and
// watches them only from outside: their trace output, the files they write, the registry of the
// root.
//
// Every program of a rig gets LUMIVOX_ROOT = Root(), HOME = Home() (user folders, recordings),
// no XDG_RUNTIME_DIR (sockets go under the root), the offscreen platform, the dry-run power
// backend and the virtual receivers. Telvana starts in the program folder, where the build puts
// its language files and templates. All programs write their trace output into one file, in
// the order it comes; waits poll it (or a file) until a deadline. The destructor SIGKILLs every
// process still running under the root, whoever started it.
//
// The registry is reached from a forked child that opens the root's database, as another
// program would: this process never opens a platform root of its own, so one test process
// can run many rigs one after another.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Types.h"

class QImage;

namespace whole {

// How a program ended.
struct ProgramEnd {
  bool ended = false;   // false: still running when the wait gave up
  bool exited = false;  // ended by itself with `code`
  int code = -1;
  int signal = 0;       // the signal that ended it otherwise
};

// Device codes of the demo receivers: one receiver, its family, its index in the family (the
// PCI satellite card; the USB cable box with the virtual CAM and the USB terrestrial stick).
constexpr const char* kSatellite = "010100";
constexpr const char* kCable = "010300";
constexpr const char* kTerrestrial = "010301";

// The product key in the registry and its "Settings" section.
constexpr const char* kProductKey = "SOFTWARE\\Korvalen\\Lumivox";
constexpr const char* kGlobalSettingsKey = "SOFTWARE\\Korvalen\\Lumivox\\Settings";

// The wait a step of a whole program gets by default: generous, since the machine is shared
// (three times that under the thread sanitizer, which slows the programs several times).
#if defined(__SANITIZE_THREAD__)
constexpr int kDefaultWaitSeconds = 270;
#else
constexpr int kDefaultWaitSeconds = 90;
#endif

// Polls `done` every 100 ms until it holds or the seconds have passed.
bool WaitUntil(const std::function<bool()>& done, int seconds = kDefaultWaitSeconds);

class ProgramRig {
 public:
  ProgramRig();
  ~ProgramRig();
  ProgramRig(const ProgramRig&) = delete;
  ProgramRig& operator=(const ProgramRig&) = delete;

  const std::string& Root() const { return m_root; }
  const std::string& Home() const { return m_home; }
  // The folder of the built programs.
  static std::string ProgramDir();

  // Runs fn in a forked child that works in the root, as another program would (this process
  // must not: what opens the root keeps it); fn's result, and the text it gave.
  bool InRoot(const std::function<bool(std::string&)>& fn, std::string* result);

  // --- the root's registry (current user unless `machine`) ---
  bool WriteDword(const std::string& key, const std::string& name, DWORD value,
                  bool machine = false);
  bool WriteString(const std::string& key, const std::string& name, const std::string& value);
  bool ReadDword(const std::string& key, const std::string& name, DWORD& value);
  bool ReadString(const std::string& key, const std::string& name, std::string& value);
  // A receiver setting ("Settings\\Graph", "VideoRender") for the next start: in the receiver
  // template of the machine-wide settings, which a first start copies, and in every receiver of
  // the user's settings once they exist.
  bool SetReceiverDword(const std::string& section, const std::string& name, DWORD value);
  // A setting of the receivers in the user's settings (the first receiver that has it).
  bool ReadReceiverDword(const std::string& section, const std::string& name, DWORD& value);
  // Telvana's trace level (a receiver setting) for its next start.
  bool SetTraceLevel(int level);

  // An environment variable for every program the rig starts from now on.
  void SetEnvironment(const std::string& name, const std::string& value);
  // The media framework's sinks report each buffer they render in the output from the next
  // start on (see WaitForPicture, WaitForSound).
  void WatchSinks();

  // --- the screen (RigScreen.cpp) ---
  // From the next start on the programs draw onto a screen of their own of that size, which
  // stacks their windows as a display does, instead of the offscreen platform's.
  void UseScreen(int width, int height);
  // Or an X display of their own of that size (Xvfb) with a window manager (openbox), as a
  // desktop has: the video windows get their pictures from the media framework's window sinks.
  // False when either does not start.
  bool UseDisplay(int width, int height);
  // A sound server of the rig's own (PulseAudio with a null sink) for the programs started from
  // now on, as a desktop has; false when none starts.
  bool UseSoundSink();
  // With UseSoundSink: the loudness (RMS of 16-bit samples, 0 for silence) of what the programs
  // play during the next seconds, as heard at the sink; -1 when it cannot be heard.
  double SoundLevel(double seconds = 1.0) const;
  // The screen as the user sees it now; a null image without UseScreen or UseDisplay, or when it
  // cannot be read.
  QImage GrabScreen() const;
  // Presses and releases a key of the screen's keyboard (an X11 keysym: 0xff1b is Escape); it
  // goes to the window that has the focus. UseScreen or UseDisplay.
  bool TypeKey(uint32_t keysym) const { return TypeKeys({keysym}); }
  // The keys one after the other as fast as a quick hand types them (about 12 ms apart).
  bool TypeKeys(const std::vector<uint32_t>& keysyms) const;
  // Moves the pointer to x, y of the display and double-clicks the left button there.
  // UseDisplay only.
  bool DoubleClickAt(int x, int y) const;
  // Whether a window of that title is mapped on the display now. UseDisplay only.
  bool WindowShown(const std::string& title) const;
  // The title of the window that has the display's input focus; empty when none has it.
  // UseDisplay only.
  std::string FocusedWindow() const;

  // --- Telvana ---
  // Starts it with the arguments (a device code, a job, or nothing for the receiver selection).
  bool StartTelvana(const std::vector<std::string>& args = {kTerrestrial});
  pid_t TelvanaPid() const { return m_telvana; }
  // A running Telvana under the root, also one that Kestrune started (0 when none).
  pid_t FindTelvana() const;
  // Whether the running Telvana has the file open (as /proc shows it).
  bool TelvanaHasOpen(const std::string& path) const;
  // Sends the cross-process close request; then wait with WaitForExit.
  bool RequestClose();
  ProgramEnd WaitForExit(int seconds = kDefaultWaitSeconds);
  // SIGKILL, and the end reaped.
  void KillTelvana();

  // --- Kestrune: runs it with the arguments and waits for its end ---
  ProgramEnd RunKestrune(const std::vector<std::string>& args, int seconds = kDefaultWaitSeconds);

  // --- real inputs ---
  // The pause between two key presses.
  static constexpr int kKeyPauseMs = 300;
  // Presses the remote keys (RC-5 codes, see lumivox-irsend) on the virtual receiver's infrared
  // input, `pauseMs` apart; waits until the receiver listens first. False when it never did or a
  // key failed.
  bool PressKeys(const std::string& receiver, const std::vector<std::string>& keys,
                 int seconds = kDefaultWaitSeconds, int pauseMs = kKeyPauseMs);
  // The remote's mouse mode, which works every window of the program, dialogs and pages too
  // (needs the setting "MouseControl", see PrepareUser; the receivers' default remote). The
  // yellow key switches it on from the main window or a played file, and off again.
  bool SwitchPointerMode(const std::string& receiver);
  // In mouse mode: moves the pointer onto the point of the screen with the arrow keys and
  // presses OK there, which clicks; the pointer lands within 3 pixels of the point. The program
  // reports where the pointer is at trace level 4 and above (PrepareUser), which steers the
  // moves.
  bool ClickAt(const std::string& receiver, int x, int y);
  // Writes a mailbox command into the root's mailbox as Kestrune does.
  bool WriteMailbox(const std::string& command);
  // The mailbox command of a recording job of the receiver; with a job time (seconds since the
  // epoch) as Kestrune stamps it.
  static std::string MailboxJob(const std::string& deviceCode, const std::string& serviceKey,
                                int durationMinutes, const std::string& file,
                                long long jobTime = 0);

  // --- what shows ---
  // Everything the rig's programs have written so far; what they wrote after `from`.
  std::string Output() const;
  std::string OutputSince(size_t from) const;
  // The lines of the output that hold the text (by default the programs' own trace lines, not
  // the media framework's), for failure messages.
  std::string Lines(const std::string& text = "> ") const;
  // Where the output ends now: a wait from here sees only what comes later.
  size_t Mark() const;
  // Waits until the output after `from` holds the text; false at the deadline.
  bool WaitForTrace(const std::string& text, size_t from = 0, int seconds = kDefaultWaitSeconds);
  // Waits until one line of the output after `from` holds every one of the pieces.
  bool WaitForLine(const std::vector<std::string>& pieces, size_t from = 0,
                   int seconds = kDefaultWaitSeconds);
  // With WatchSinks: a picture, or sound, rendered by a sink after `from`.
  bool WaitForPicture(size_t from, int seconds = kDefaultWaitSeconds);
  bool WaitForSound(size_t from, int seconds = kDefaultWaitSeconds);
  // Waits until the file exists with at least minSize bytes.
  bool WaitForFile(const std::string& path, long long minSize = 1,
                   int seconds = kDefaultWaitSeconds);
  // Waits until a file whose name ends in the suffix lies under the folder with at least minSize
  // bytes; its path (the first in order), or empty at the deadline.
  std::string WaitForFileUnder(const std::string& folder, const std::string& suffix,
                               long long minSize = 1, int seconds = kDefaultWaitSeconds);
  // Runs a tool (argv[0] looked up in PATH) to its end; its exit code (-1 when it could not run
  // or was killed), its standard output in *output.
  static int RunTool(const std::vector<std::string>& argv, std::string* output);
  // ffprobe's "<type> <codec>" of each stream of the file ("video mpeg2video"), sorted; empty
  // when it cannot read the file.
  static std::vector<std::string> ProbeStreams(const std::string& file);
  // ffprobe's duration of the file in seconds; -1 when it gives none.
  static double ProbeDuration(const std::string& file);
  // The frames ffprobe decodes from the file's first stream of the type ("video", "audio").
  static long DecodedFrames(const std::string& file, const std::string& type);
  // Files under the folder (recursively) whose names end in the suffix, sorted.
  static std::vector<std::string> FilesUnder(const std::string& folder, const std::string& suffix);

 private:
  std::vector<std::string> ChildEnvironment() const;
  pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
              const std::string& folder);
  std::vector<pid_t> ProcessesUnderRoot() const;
  // Runs lumivox-irsend with the options before the receiver and the keys after it.
  bool IrSend(const std::vector<std::string>& options, const std::string& receiver,
              const std::vector<std::string>& keys, int seconds, int pauseMs = kKeyPauseMs);
  // Holds an arrow key so that the pointer moves by `distance` pixels or less, to within the
  // smallest step, as the program accelerates it; false when a press failed.
  bool MovePointer(const std::string& receiver, const char* key, int distance);
  // Where the program last reported the pointer after `from`, once it has come to rest.
  bool PointerAt(size_t from, int& x, int& y) const;
  bool StartWindowManager();
  bool WaitInOutput(size_t from, int seconds, const std::function<bool(std::string&)>& found) const;

  std::string m_base;  // the rig's folder
  std::string m_root;
  std::string m_home;
  std::string m_output;
  std::vector<std::pair<std::string, std::string>> m_environment;
  pid_t m_telvana = 0;
  int m_screenPort = 0;  // UseScreen's, 0 without one
  std::string m_display;      // UseDisplay's (":N"), empty without one
  std::string m_displaySize;  // its "WxH"
  std::string m_soundServer;  // UseSoundSink's server address, empty without one
  std::chrono::steady_clock::time_point m_lastPress;
};

}  // namespace whole
