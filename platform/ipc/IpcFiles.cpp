/*
 * Turns object names into file-name pieces and opens and locks the files named after them in the
 * runtime folder. Calls interrupted by a signal are repeated.
 */
#include "platform/ipc/IpcFiles_p.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/core/Path.h"
#include "platform/core/Root.h"

namespace platform::ipc_detail {

std::string EscapeName(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.' || c == '{' || c == '}';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      // "a/b" becomes "a%2Fb". The percent sign is escaped too, so two different names never give
      // the same piece. The buffer holds exactly the three characters and the ending zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
    if (out.size() > kMaxEscapedName) return {};
  }
  return out;
}

std::string LockFolder() {
  std::string folder = JoinPath(RuntimeDir(), "ipc");
  return MakeDirs(folder, 0700) ? folder : std::string();
}

int OpenLockFile(const std::string& escapedName, const char* suffix) {
  std::string folder = LockFolder();
  if (folder.empty()) return -1;
  std::string path = JoinPath(folder, escapedName + suffix);
  int fd;
  do {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool FlockRetry(int fd, int operation) {
  int rc;
  do {
    rc = flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace platform::ipc_detail
