// Small helpers of the whole-program scenarios beside the rig: waiting for what a file or a
// folder shows, reading files, and a user's own remote-control key map.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/whole/ProgramRig.h"

namespace whole {

// Polls `done` every 200 ms until it holds or the seconds have passed.
bool WaitUntil(const std::function<bool()>& done, int seconds = kDefaultWaitSeconds);

std::string ContentOf(const std::string& path);
// The size of the file; -1 when there is none.
long long SizeOf(const std::string& path);
// The file name without its folder.
std::string NameOf(const std::string& path);

// One key of a user's key map: the remote key (RC-5 frame as the card delivers it, toggle clear)
// bound to a command code in a command layout (1 main window, 2 a played file, 3 the CAM window,
// 4 teletext, 5 the guide).
struct UserKey {
  int layout;
  unsigned code;
  unsigned command;
};

// Stores the keys as the user's key map of every receiver the next first start sets up (each
// receiver copies the user's default receiver section then). It replaces the built-in map.
bool WriteUserKeyMap(ProgramRig& rig, const std::vector<UserKey>& keys);

// The text lumivox-irsend takes for a key.
std::string KeyText(unsigned code);

}  // namespace whole
