/*
 * Takes paths apart by plain text search, locates the program's own folder, and asks the system
 * about files and folders. The name functions all rest on Split, whose three parts joined give
 * back the input. Failures are reported through return values or default results.
 */
#include "foundation/PathHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "foundation/Trace.h"
#include "platform/core/Path.h"
#include "platform/shell/Process.h"

namespace {

// The most folder levels a path may have.
constexpr size_t kMaxLevels = 63;

struct PathParts {
  std::string folder;  // with its trailing separator
  std::string title;
  std::string extension;  // with its dot
};

// The last dot of the name decides: "/a/b.tar.gz" gives "/a/", "b.tar" and ".gz", while ".profile"
// has an empty title and is all extension. Dots in folder names do not count, and a null path is
// treated as empty.
PathParts Split(const char* path) {
  PathParts parts;
  std::string p = path ? path : "";
  size_t slash = p.find_last_of("/\\");
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  parts.folder = p.substr(0, nameStart);
  std::string name = p.substr(nameStart);
  size_t dot = name.rfind('.');
  // With the dot placed at the end, the whole name becomes the title and the extension is empty.
  if (dot == std::string::npos) dot = name.size();
  parts.title = name.substr(0, dot);
  parts.extension = name.substr(dot);
  return parts;
}

}  // namespace

void GetPathFolder(const char* path, std::string& folder) { folder = Split(path).folder; }

void GetPathFileName(const char* path, std::string& name) {
  PathParts p = Split(path);
  name = p.title + p.extension;
}

void GetPathFileTitle(const char* path, std::string& title) { title = Split(path).title; }

void GetPathExtension(const char* path, std::string& extension) {
  extension = Split(path).extension;
}

std::string LowerPathExtension(const std::string& path) {
  std::string extension = Split(path.c_str()).extension;
  // tolower is undefined for negative values other than EOF, so bytes above 127 pass through
  // unsigned char first.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

void ReplaceFileTitle(const char* path, const char* newTitle, std::string& result) {
  PathParts p = Split(path);
  result = p.folder + (newTitle ? newTitle : "") + p.extension;
}

void GetExeFolder(std::string& folder) {
  std::string exe = platform::ExecutablePath();
  if (exe.empty()) {
    folder = "/";
    return;
  }
  GetPathFolder(exe.c_str(), folder);
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
}

void GetExeFolderAndName(std::string& folder, std::string& name) {
  std::string exe = platform::ExecutablePath();
  if (exe.empty()) {
    folder = "/";
    name.clear();
    return;
  }
  GetExeFolder(folder);
  GetPathFileName(exe.c_str(), name);
}

void GetLauncherPath(std::string& path) {
  GetExeFolder(path);
  path += kLauncherFileName;
}

BOOL FileExists(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0;
}

LONGLONG GetFileLength(const char* path) {
  if (!path) return -1;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // fstat asks about the descriptor just opened, so the type check and the length concern the same
  // file even if the path is replaced meanwhile.
  LONGLONG length = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
  close(fd);
  return length;
}

ULONGLONG GetFileSize64(const char* path) {
  int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) {
    // errno is saved before tracing, because the calls made there may change it.
    int error = path ? errno : EINVAL;
    TraceErr("GetFileSizeEx: Error open file: %s", path ? path : "");
    TraceSystemError(static_cast<DWORD>(error));
    return 0;
  }
  struct stat st;
  ULONGLONG size = fstat(fd, &st) == 0 ? static_cast<ULONGLONG>(st.st_size) : 0;
  close(fd);
  return size;
}

BOOL CreateDirectoryPath(const char* path) {
  if (!path || !*path) return FALSE;
  std::string p = path;
  // A leading separator of either kind makes the result absolute; otherwise it stays relative to
  // the working directory.
  std::string result = (p[0] == '/' || p[0] == '\\') ? "/" : "";
  size_t levels = 0;
  size_t pos = 0;
  while (pos < p.size()) {
    size_t end = p.find_first_of("/\\", pos);
    if (end == std::string::npos) end = p.size();
    // Repeated or trailing separators give empty pieces, which are skipped: "a//b/" has two
    // levels.
    if (end > pos) {
      // Levels are counted before anything is created, so a path that is too deep leaves no
      // partial folders behind.
      if (++levels > kMaxLevels) return FALSE;
      result = platform::JoinPath(result, p.substr(pos, end - pos));
    }
    pos = end + 1;
  }
  // Only separators were given, so there is nothing to create and the root itself is checked.
  if (levels == 0) return platform::IsDir(result) ? TRUE : FALSE;
  // MakeDirs rechecks after each creation, so a folder made meanwhile by another process counts.
  return platform::MakeDirs(result) ? TRUE : FALSE;
}
