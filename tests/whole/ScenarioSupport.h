// Small helpers of the whole-program scenarios beside the rig: the demo service, the user's
// settings and reading files; with the remote's keys.
#pragma once

#include <string>
#include <vector>

#include "platform/tasks/Tasks.h"
#include "tests/whole/ProgramRig.h"
#include "tests/whole/RemoteKeys.h"

namespace whole {

// The terrestrial demo receiver's first service, Antenne Eins.
constexpr const char* kAntenneEinsKey = "21140301401100000000";
// A tuning ends with this line.
constexpr const char* kTuned = "CMainFrame::CmdSetCurrItem: [";

// Settings as a user who has set the receivers up has them: the first-start questions answered
// on an earlier run and trace level 4; with `pictures` also the pictures painted by the program
// itself (no display needed) and every buffer the sinks render reported in the output.
bool PrepareUser(ProgramRig& rig, bool pictures);
// PrepareUser with pictures, then Telvana started on the terrestrial receiver until the first
// service's picture is rendered.
bool StartWatching(ProgramRig& rig);
// The remote's mouse mode offered (the setting "MouseControl"), for ProgramRig::ClickAt.
bool AllowPointer(ProgramRig& rig);
// Where the settings dialog's OK button lies on the rig's screen: the dialog opens centred over
// the main window, which a start puts into the screen's top left corner.
constexpr int kSettingsOkX = 553;
constexpr int kSettingsOkY = 608;
// A click of the terrestrial receiver's remote in mouse mode at x, y that lands in the window
// of that title ("Settings", "Lumivox" for the main window).
bool ClickLandsIn(ProgramRig& rig, int x, int y, const std::string& window);

// Where the guide window showed (its inside, on the screen), as it traces it when it shows.
struct ShownWindow {
  int x = 0, y = 0, width = 0, height = 0;
};
// Waits for the guide window to show after `from`; false at the deadline.
bool WaitForGuideWindow(ProgramRig& rig, size_t from, ShownWindow& window);

// The parameter part of a recording job's command line for Antenne Eins on the terrestrial
// receiver, as the job dialog stores it and the scheduler hands it to Kestrune (file option 0 or
// 1, after-action, no lead or follow-up minutes).
std::string JobParameters(const std::string& program, int minutes, const std::string& file,
                          int fileOption, int afterAction);

// Expects the recording of a job of whole minutes to hold them, judged by ffprobe's duration of
// its file: the minutes from the recording's start, and the second in which the count-down ends
// with the stream's granularity and the stop's own time on top (within 3 s).
void ExpectJobMinutes(const std::string& file, int minutes);

// The folder the tests' jobs record into (under the rig's home, made), ending in "/".
std::string JobsFolder(const ProgramRig& rig);

// The jobs stored in the root's task store, read as the scheduler reads them.
platform::TaskStore JobStore(const ProgramRig& rig);

// One readout of a playing file under the picture: "position / duration state" in seconds (the
// state is the first word of its text: "Paused", "Playing", "Fast" while seeking forward).
struct PlayReadout {
  int position = 0;
  int duration = 0;
  std::string state;
};
// The readouts the player showed in the output after `from`, in order (trace level 4).
std::vector<PlayReadout> PlayReadouts(const std::string& output, size_t from);

std::string ContentOf(const std::string& path);
// The size of the file; -1 when there is none.
long long SizeOf(const std::string& path);
// The file name without its folder.
std::string NameOf(const std::string& path);
// How often the piece stands in the text.
size_t CountOf(const std::string& text, const std::string& piece);

// The memory allocator's arenas in the process (glibc's: the main one and each heap that starts
// an arena of its own, found at the 64 MB boundaries of its writable anonymous memory); 0 when
// its memory cannot be read.
int AllocatorArenas(pid_t pid);

}  // namespace whole
