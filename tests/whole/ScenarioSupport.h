// Small helpers of the whole-program scenarios beside the rig: the user's settings, waiting for
// what a file or a folder shows, and reading files.
#pragma once

#include <functional>
#include <string>

#include "tests/whole/ProgramRig.h"

namespace whole {

// Settings as a user who has set the receivers up has them: the first-start questions answered
// on an earlier run and trace level 4; with `pictures` also the pictures painted by the program
// itself (no display needed) and every buffer the sinks render reported in the output.
bool PrepareUser(ProgramRig& rig, bool pictures);

// Polls `done` every 200 ms until it holds or the seconds have passed.
bool WaitUntil(const std::function<bool()>& done, int seconds = kDefaultWaitSeconds);

std::string ContentOf(const std::string& path);
// The size of the file; -1 when there is none.
long long SizeOf(const std::string& path);
// The file name without its folder.
std::string NameOf(const std::string& path);

}  // namespace whole
