/*
 * Joins and tests paths, creates directory chains, and moves or rewrites files without leaving a
 * half-written target. The int functions return 0 or an errno value, while MoveAsideDamaged
 * returns the new name, or an empty string with the reason in errno. It relies on
 * MoveFileNoReplace to detect names already taken.
 */
#include "platform/core/Path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cerrno>
#include <ctime>

namespace platform {

// Puts one slash at the joint: "/data/" and "/x" give "/data/x". The second part loses its leading
// slashes even when the first is empty, so "" and "/x" give "x".
std::string JoinPath(std::string_view a, std::string_view b) {
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  std::string out(a);
  if (out.empty()) return std::string(b);
  if (b.empty()) return out;
  if (out.back() != '/') out += '/';
  out += b;
  return out;
}

bool MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  if (IsDir(path)) return true;
  // Starts at 1 to pass over a leading slash: "/a/b" makes "/a" at 2 and "/a/b" at 4.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string piece = path.substr(0, pos);
    if (mkdir(piece.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  // EEXIST also comes up when a plain file has the name, so the result is checked.
  return IsDir(path);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system knows no RENAME_NOREPLACE: link() refuses an existing target too.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  // Both names exist now; if the old one cannot go, the new one is removed to restore the start.
  if (unlink(from.c_str()) != 0) {
    const int error = errno;
    unlink(to.c_str());
    return error;
  }
  return 0;
}

int WriteFileReplacing(const std::string& path, const std::string& text, unsigned mode,
                       const std::string& temporary) {
  // A given temporary must be on the same file system as the path, or rename fails.
  const std::string temp = temporary.empty() ? path + ".new" : temporary;
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += size_t(n);
  }
  // The umask may have taken bits away.
  if (!error && fchmod(fd, mode) != 0) error = errno;
  // Closing can report a late write error; an earlier error takes precedence.
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error) unlink(temp.c_str());
  return error;
}

std::string MoveAsideDamaged(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + ".damaged-" + stamp;
  for (int n = 0; n < 1000; ++n) {
    const std::string kept = n ? base + "-" + std::to_string(n) : base;
    const int r = MoveFileNoReplace(path, kept);
    if (r == 0) return kept;
    // Only a taken name leads to another try, with "-1" up to "-999" appended.
    if (r != EEXIST) {
      errno = r;
      return {};
    }
  }
  errno = EEXIST;
  return {};
}

}  // namespace platform
