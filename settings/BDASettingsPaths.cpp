// Where the TV program keeps its files: the data folder and the folders inside it, the media
// folders, the log file and the channel list file with its default.
#include <sys/statvfs.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "foundation/PathHelpers.h"
#include "foundation/system/Registry.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/Trace.h"
#include "platform/archive/Codepage.h"
#include "platform/core/Path.h"
#include "settings/BDASettings.h"
#include "settings/FreeSpace.h"
#include "settings/ParamDevice.h"
#include "settings/ShellFolder.h"

namespace {

constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\";
constexpr LONGLONG kMaxLogFileSize = 4000000;

// The channel list file's header: the version, then the number of items.
constexpr int32_t kListVersion = 1082;
constexpr size_t kListHeaderSize = 8;

int32_t LittleEndian32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

// A channel list starts with the version 1082 and a count of 0 or more.
bool IsChannelListFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char header[kListHeaderSize];
  if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  return LittleEndian32(header) == kListVersion && LittleEndian32(header + 4) >= 0;
}

// The whole file, or less when it cannot be read to its end.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Copies of damaged lists beside one list file; more are not made.
constexpr int kMaxDamagedCopies = 100;

std::string DamagedCopyName(const std::string& path, int n) {
  std::string copy = path + ".damaged";
  if (n) copy += "." + std::to_string(n);
  return copy;
}

// The kept copy that has the file's bytes, or "" (also for a missing or empty file).
std::string FindKeptCopy(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error || size == 0) return {};
  std::string content;
  for (int n = 0; n < kMaxDamagedCopies; ++n) {
    const std::string copy = DamagedCopyName(path, n);
    const auto copySize = fs::file_size(copy, error);
    if (error || copySize != size) continue;
    if (content.empty()) content = ReadWholeFile(path);
    if (ReadWholeFile(copy) == content) return copy;
  }
  return {};
}

bool WriteEmptyList(const std::string& path) {
  const unsigned char header[kListHeaderSize] = {kListVersion & 0xFF, kListVersion >> 8, 0, 0,
                                                 0, 0, 0, 0};
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  return file.write(reinterpret_cast<const char*>(header), sizeof header) && file.flush();
}

const char* DefaultListName(int networkType) {
  switch (networkType) {
    case 1: return "TreeList-s.BDA";
    case 2: return "TreeList-c.BDA";
    case 3: return "TreeList-t.BDA";
    default: return "TreeList-x.BDA";
  }
}

std::string Folder(const std::string& parent, const char* name) {
  return platform::JoinPath(parent, name) + "/";
}

// Text as the program's templates are written: UTF-8 without zero bytes.
bool IsText(const std::string& bytes) {
  return bytes.find('\0') == std::string::npos && platform::IsUtf8(bytes);
}

// A copy that the program's own template shows to be damaged, not merely changed by the user.
bool IsDamagedCopy(const std::string& copy, const std::string& own) {
  if (copy == own || own.empty()) return false;
  if (copy.empty() || own.compare(0, copy.size(), copy) == 0) return true;  // empty, cut short
  return IsText(own) && !IsText(copy);
}

}  // namespace

std::string CBDASettings::DataListFile() const {
  return platform::JoinPath(DataDirectory, "List_" + m_strListKey + ".bda");
}

std::string CBDASettings::GetProgramFolder() const {
  std::string folder = m_strProgramFolder;
  if (folder.empty()) GetExeFolder(folder);
  NormalizeFolder(folder);
  return folder;
}

void CBDASettings::NormalizeFolder(std::string& path) {
  if (!path.empty() && path.back() != '/') path += '/';
}

BOOL CBDASettings::InitDataDirectory(std::string& path) {
  std::string home;
  switch (ReadUserShellFolder("AppData", path, &home)) {
    case ShellFolderResult::NoValue:
      TraceErr("CBDASettings::InitDataDirectory() Registry value not found!");
      return FALSE;
    case ShellFolderResult::NoHome:
      return FALSE;
    case ShellFolderResult::Ok:
      break;
  }
  TraceMsg("CBDASettings::InitDataDirectory() USERPROFILE =  %s", home.c_str());
  return TRUE;
}

void CBDASettings::InitPaths() {
  const std::string program = GetProgramFolder();
  const BOOL userFolder = InitDataFolder(program);
  NormalizeFolder(DataDirectory);
  m_strVideoTextPath = Folder(DataDirectory, "VideoText");
  m_strEpgPath = Folder(DataDirectory, "EPG");
  m_strHtmlPath = Folder(DataDirectory, "HTML");
  m_strListFile = ListPath.empty() ? DataListFile() : ListPath;
  InitLogFile();
  CheckLogFile();
  const BOOL listValid = CheckListFile();
  if (userFolder && !listValid) CopyDataFiles(DataDirectory);
  // Templates damaged since an earlier start would garble the pages at every start.
  if (userFolder) RepairDataFiles(DataDirectory);
  CreateDirectoryPath(m_strEpgPath.c_str());
}

// The stored data folder stays; an empty one becomes the user's application-data folder with
// the maker's and product's names, else the program folder. TRUE for a user folder.
BOOL CBDASettings::InitDataFolder(const std::string& programFolder) {
  if (!IsWinNT()) {
    DataDirectory = programFolder;
    return FALSE;
  }
  if (!DataDirectory.empty()) return TRUE;
  std::string appData;
  if (!InitDataDirectory(appData)) {
    DataDirectory = programFolder;
    return FALSE;
  }
  DataDirectory = Folder(Folder(appData, m_strMakerName.c_str()), m_strProductName.c_str());
  return TRUE;
}

void CBDASettings::InitLogFile() {
  const CParamDevice* first = GetFirstDevice();
  const std::string name =
      first ? "~BDA" + std::to_string(first->m_Digital.nListIndex + 1) + "Log.txt" : "~BDALog.txt";
  m_strLogFile = platform::JoinPath(DataDirectory, name);
  if (!SetLogFile(m_strLogFile.c_str()))
    TraceErr("CBDASettings::InitPaths() the log file path is too long: %s", m_strLogFile.c_str());
}

void CBDASettings::CheckLogFile() {
  if (GetFileLength(m_strLogFile.c_str()) < kMaxLogFileSize) return;
  TraceInfo("CBDASettings::CheckLogFile() INFO: Create a new Logfile!");
  if (!MoveToBackup(m_strLogFile.c_str()))
    TraceErr("CBDASettings::CheckLogFile() cannot move %s to its backup", m_strLogFile.c_str());
}

void CBDASettings::ValidateMultimediaPath(std::string& path, int type) {
  if (path.empty()) {
    const char* own = nullptr;
    const char* common = nullptr;
    if (type == PATH_TYPE_VIDEO) {
      own = "My Videos";
      common = "Common Video";
    } else if (type == PATH_TYPE_AUDIO) {
      own = "My Music";
      common = "Common Music";
    } else {
      TraceErr("CBDASettings::ValidateMultimediaPath() Unknow eTypePath!");
      return;
    }
    CRegistry registry;
    std::string personal;
    if (!registry.ReadString(kShellFolders, "Personal", personal)) {
      path = Folder(GetProgramFolder(), own);
    } else if (!registry.ReadString(kShellFolders, own, path) &&
               !registry.ReadStringLM(kShellFolders, common, path)) {
      path = platform::JoinPath(personal, own);
      registry.WriteString(kShellFolders, own, path);
    }
  }
  NormalizeFolder(path);
  CreateDirectoryPath(path.c_str());
}

BOOL CBDASettings::CheckListFile() {
  TraceImportant("Liste: %s, Size: %lld", m_strListFile.c_str(),
                 static_cast<long long>(GetFileLength(m_strListFile.c_str())));
  if (IsChannelListFile(m_strListFile)) return TRUE;
  // A list the user chose elsewhere is not written again, but it is kept and told all the same.
  (void)KeepDamagedListFile(m_strListFile);
  m_strListFile = DataListFile();
  ListPath = m_strListFile;
  std::string folder;
  GetPathFolder(m_strListFile.c_str(), folder);
  CreateDirectoryPath(folder.c_str());
  SupplyListFile();
  return FALSE;
}

// Puts a list at the data folder's list path: a valid one there stays; an invalid one is kept
// under a name of its own and replaced by the default list of the network type, or by an empty
// list. FALSE when no list could be put there.
BOOL CBDASettings::SupplyListFile() {
  if (IsChannelListFile(m_strListFile)) {
    TraceInfo("CBDASettings::CheckListFile() takes %s", m_strListFile.c_str());
    return TRUE;
  }
  if (!KeepDamagedListFile(m_strListFile)) {
    // The damaged file may still be worth something to the user: it is not overwritten.
    TraceErr("CBDASettings::CheckListFile() cannot keep %s; it stays", m_strListFile.c_str());
    return FALSE;
  }
  std::error_code error;
  // The user's channels as they were at an earlier close come before the default list; a
  // missing list (the first start) gets the default.
  if (std::filesystem::exists(m_strListFile, error) && IsChannelListFile(m_strListFile + ".bak") &&
      RestoreListBackup(m_strListFile))
    return TRUE;
  const std::string defaultList =
      platform::JoinPath(GetProgramFolder(), DefaultListName(m_nNetworkType));
  // An empty file was a list all the same (a first start has none): the user is told of it.
  const bool wasThere = std::filesystem::exists(m_strListFile, error);
  if (IsChannelListFile(defaultList) &&
      std::filesystem::copy_file(defaultList, m_strListFile,
                                 std::filesystem::copy_options::overwrite_existing, error)) {
    if (!NoteListStandIn(m_strListFile, ListStandIn::DefaultList) && wasThere)
      m_arrDamagedLists.push_back({m_strListFile, "", ListStandIn::DefaultList});
    return TRUE;
  }
  if (WriteEmptyList(m_strListFile)) return TRUE;
  TraceErr("CBDASettings::CheckListFile() cannot write %s", m_strListFile.c_str());
  return FALSE;
}

BOOL CBDASettings::KeepDamagedListFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error || size == 0) return TRUE;  // nothing there that could be lost
  const std::string content = ReadWholeFile(path);
  if (content.size() != size) {
    TraceErr("The channel list %s cannot be read to keep it", path.c_str());
    return FALSE;
  }
  for (int n = 0; n < kMaxDamagedCopies; ++n) {
    const std::string copy = DamagedCopyName(path, n);
    if (fs::exists(copy, error)) {
      // The same damage again (the user did not save since): kept and told before.
      if (ReadWholeFile(copy) == content) return TRUE;
      continue;
    }
    // Written aside and renamed: a copy that is there is whole.
    if (platform::WriteFileReplacing(copy, content, 0644, copy + ".part") != 0) break;
    TraceErr("The channel list %s is damaged; it was kept as %s", path.c_str(), copy.c_str());
    m_arrDamagedLists.push_back({path, copy});
    return TRUE;
  }
  TraceErr("The channel list %s is damaged and could not be kept", path.c_str());
  return FALSE;
}

BOOL CBDASettings::NoteListStandIn(const std::string& list, ListStandIn standIn) {
  for (auto it = m_arrDamagedLists.rbegin(); it != m_arrDamagedLists.rend(); ++it) {
    if (it->list != list) continue;
    it->standIn = standIn;
    return TRUE;
  }
  return FALSE;
}

BOOL CBDASettings::RestoreListBackup(const std::string& list) {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto listSize = fs::file_size(list, error);
  const std::string copy = FindKeptCopy(list);
  if (!error && listSize > 0 && copy.empty()) {
    TraceErr("The channel list %s is not kept; its backup does not replace it", list.c_str());
    return FALSE;
  }
  const std::string backup = list + ".bak";
  const auto size = fs::file_size(backup, error);
  const std::string content = error ? std::string() : ReadWholeFile(backup);
  if (error || content.size() != size) {
    TraceErr("The backup %s of the channel list cannot be read", backup.c_str());
    return FALSE;
  }
  if (platform::WriteFileReplacing(list, content, 0644, list + ".part") != 0) {
    TraceErr("The channel list %s cannot be restored from its backup", list.c_str());
    return FALSE;
  }
  TraceImportant("The channel list %s was restored from its backup %s", list.c_str(),
                 backup.c_str());
  // An empty list, or a damage told before: the user learns of the restored backup all the same.
  if (!NoteListStandIn(list, ListStandIn::Backup))
    m_arrDamagedLists.push_back({list, copy, ListStandIn::Backup});
  return TRUE;
}

BOOL CBDASettings::IsKeptDamagedList(const std::string& path) {
  return FindKeptCopy(path).empty() ? FALSE : TRUE;
}

std::vector<CBDASettings::KeptList> CBDASettings::TakeDamagedLists() {
  std::vector<KeptList> lists;
  lists.swap(m_arrDamagedLists);
  return lists;
}

void CBDASettings::ListDataFiles(const char* folder, std::vector<std::string>& files) {
  if (!folder) return;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError)) files.push_back(it->path().string());
  }
}

void CBDASettings::CopyDataFiles(const std::string& dataFolder) {
  for (const auto& [file, target] : DataFileTargets(dataFolder)) {
    std::string folder;
    GetPathFolder(target.c_str(), folder);
    CreateDirectoryPath(folder.c_str());
    std::error_code ignored;  // a missing template only means a page less
    std::filesystem::copy_file(file, target, std::filesystem::copy_options::skip_existing, ignored);
  }
}

std::vector<std::pair<std::string, std::string>> CBDASettings::DataFileTargets(
    const std::string& dataFolder) {
  const std::string program = GetProgramFolder();
  for (const char* sub : {"VideoText", "HTML", "HTML/PIC"})
    ListDataFiles(Folder(program, sub).c_str(), m_arrDataFiles);
  std::vector<std::pair<std::string, std::string>> targets;
  for (const std::string& file : m_arrDataFiles)
    if (file.compare(0, program.size(), program) == 0)
      targets.emplace_back(file, platform::JoinPath(dataFolder, file.substr(program.size())));
  m_arrDataFiles.clear();
  return targets;
}

void CBDASettings::RepairDataFiles(const std::string& dataFolder) {
  namespace fs = std::filesystem;
  for (const auto& [file, target] : DataFileTargets(dataFolder)) {
    std::error_code error;
    if (!fs::is_regular_file(target, error)) continue;  // missing: no page, as before
    const std::string own = ReadWholeFile(file);
    if (!IsDamagedCopy(ReadWholeFile(target), own)) continue;
    // The damaged bytes are kept under a name no later start replaces.
    std::string kept;
    for (int n = 0; n < kMaxDamagedCopies && kept.empty(); ++n)
      if (!fs::exists(DamagedCopyName(target, n), error)) kept = DamagedCopyName(target, n);
    if (kept.empty() || (fs::rename(target, kept, error), error) ||
        platform::WriteFileReplacing(target, own, 0644, target + ".part") != 0) {
      TraceErr("The template %s is damaged and could not be replaced", target.c_str());
      continue;
    }
    TraceErr("The template %s was damaged; it was kept as %s and replaced by the program's own",
             target.c_str(), kept.c_str());
    m_arrReplacedTemplates.push_back({target, kept});
  }
}

std::vector<CBDASettings::ReplacedTemplate> CBDASettings::TakeReplacedTemplates() {
  std::vector<ReplacedTemplate> replaced;
  replaced.swap(m_arrReplacedTemplates);
  return replaced;
}

DWORD MeasureFreeDiskSpaceMB(const std::string& folder) {
  struct statvfs facts {};
  if (folder.empty() || statvfs(folder.c_str(), &facts) != 0) return kFreeSpaceUnknown;
  const unsigned long long mib =
      static_cast<unsigned long long>(facts.f_bavail) * facts.f_frsize / 1024 / 1024;
  return mib >= kFreeSpaceUnknown ? kFreeSpaceUnknown - 1 : static_cast<DWORD>(mib);
}

DWORD GetFreeDiskSpaceMB(const std::string& folder) {
  const DWORD mib = MeasureFreeDiskSpaceMB(folder);
  return mib == kFreeSpaceUnknown ? 0 : mib;
}
