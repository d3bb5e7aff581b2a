// The platform root: every machine-global thing of the layer (registry database, task store,
// shared memory and socket names, virtual receivers) lives under it, so that parallel test runs
// in their own roots never meet.
#pragma once

#include <string>

namespace platform {

// $LUMIVOX_ROOT, else $XDG_DATA_HOME/lumivox, else ~/.local/share/lumivox. The folder is
// created when missing. Read once per process; tests set LUMIVOX_ROOT before first use.
const std::string& Root();

// A short stable hash of the root, for names that must be unique per root but short (POSIX
// shared memory names, socket names).
std::string RootHash();

// The per-process runtime folder for sockets: $XDG_RUNTIME_DIR/lumivox-<hash>, else
// <root>/run. Created with mode 0700.
std::string RuntimeDir();

}  // namespace platform
