// Names and lock files shared by the named objects of this facility (implementation only).
#pragma once

#include <string>
#include <string_view>

namespace platform::ipc_detail {

// The longest object name after escaping; keeps every derived file and shared memory name
// within the file system's 255-byte limit.
constexpr size_t kMaxEscapedName = 200;

// The object name as a file-name piece: letters, digits and "-_.{}" stay, every other byte is
// written as "%XX". Empty when the name is empty or its escaped form is too long.
std::string EscapeName(std::string_view name);

// The folder of the lock files, inside the runtime folder of the root; created (0700) on use.
// Empty when it cannot be created.
std::string LockFolder();

// Opens (creating with mode 0600) a lock file of the lock folder. -1 with errno on failure.
int OpenLockFile(const std::string& escapedName, const char* suffix);

// flock without EINTR: true when the lock operation succeeded.
bool FlockRetry(int fd, int operation);

}  // namespace platform::ipc_detail
