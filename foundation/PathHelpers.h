// Path, file and folder helpers of both programs, on Linux paths.
//
// The split functions take "/" and "\" both as separators (stored paths may carry either) and
// keep the separator that stood in the path. Linux paths have no drive part.
#pragma once

#include <string>

#include "platform/core/Types.h"

// The folder of the path with its trailing separator ("" when the path has none).
void GetPathFolder(const char* path, std::string& folder);
// File title and extension.
void GetPathFileName(const char* path, std::string& name);
// File title only.
void GetPathFileTitle(const char* path, std::string& title);
// The extension with its dot, empty when there is none.
void GetPathExtension(const char* path, std::string& extension);
// The same in lower case (".TS" gives ".ts").
std::string LowerPathExtension(const std::string& path);
// Folder, the new title and the old extension.
void ReplaceFileTitle(const char* path, const char* newTitle, std::string& result);

// The running program's folder with a trailing "/"; "/" when it cannot be found.
void GetExeFolder(std::string& folder);
// The folder as GetExeFolder and the program's real file name; on failure "/" and "".
void GetExeFolderAndName(std::string& folder, std::string& name);
// The job launcher, which is installed beside the TV program.
inline constexpr const char* kLauncherFileName = "kestrune";
void GetLauncherPath(std::string& path);

// TRUE when a file or folder of that name exists.
BOOL FileExists(const char* path);
// The length of a file opened for reading; -1 when it cannot be opened or is no file.
LONGLONG GetFileLength(const char* path);
// The size of an existing file; 0 when it cannot be opened (traced with the system's text).
ULONGLONG GetFileSize64(const char* path);

// Creates every missing folder of the path, which may end with or without a separator; its last
// component is a folder too. An absolute path starts at "/". TRUE when all exist afterwards,
// also when another process created some meanwhile. Paths of more than 63 levels are refused.
BOOL CreateDirectoryPath(const char* path);
