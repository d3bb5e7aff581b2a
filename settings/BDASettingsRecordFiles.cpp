// The names of recordings, of their further parts and of their side files.
#include <cstdio>
#include <ctime>

#include "foundation/PathHelpers.h"
#include "foundation/Trace.h"
#include "seams/FilterGraph.h"
#include "settings/BDASettings.h"
#include "settings/FileNameValid.h"

namespace {

// Beyond this many numbered names the folder is not worth searching further.
constexpr int kMaxUniqueNumber = 100000;

}  // namespace

// Picks folder and extension from the stream kind, and the order of the tests matters. A transport
// stream goes to Video as .ts whatever the two flags say, so a radio service recorded as TS also
// lands there and not in Audio.
void CBDASettings::GetRecordFolderAndExt(BOOL hasVideo, BOOL hasAudio, BOOL isTS,
                                         std::string& folder, std::string& extension) const {
  if (isTS) {
    folder = Video;
    extension = ".ts";
  } else if (!hasVideo && hasAudio == 1) {
    // Reached only without video and with hasAudio equal to 1. With neither flag set the last
    // branch applies, and the recording is named as .mpg in Video.
    folder = Audio;
    extension = ".mp2";
  } else {
    folder = Video;
    extension = ".mpg";
  }
}

// Takes the current local time and leaves the naming to GenerateRecordFileNameAt. With the clock
// kept out of that method, the same arguments and settings give the same name there.
void CBDASettings::GenerateRecordFileName(std::string& result, const std::string& name,
                                          BOOL hasVideo, BOOL hasAudio, BOOL withoutTime,
                                          BOOL isTS) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The reentrant form fills the caller's own struct, so another thread converting a time cannot
  // change it between here and the call below.
  localtime_r(&now, &local);
  GenerateRecordFileNameAt(result, name, hasVideo, hasAudio, withoutTime, isTS, local);
}

// Builds folder, title, optional time stamp and extension into result, and creates the folder. It
// does not look whether the file exists; MakeUniqueFileName does that.
void CBDASettings::GenerateRecordFileNameAt(std::string& result, const std::string& name,
                                            BOOL hasVideo, BOOL hasAudio, BOOL withoutTime,
                                            BOOL isTS, const std::tm& localTime) {
  // The name comes from the broadcast or the user: it must stay one name inside the folder.
  std::string title = name;
  // Must run before the title is joined to the folder: the validation is meant for a bare name,
  // not for a path with separators.
  MakeFileNameValid(title);
  // Only traced: the name is still built, with the folder and extension GetRecordFolderAndExt
  // gives for no streams.
  if (!hasVideo && !hasAudio)
    TraceErr("CBDASettings::GenerateRecordFileName bHasVideo == FALSE & bHasAudio == FALSE");
  std::string folder;
  std::string extension;
  GetRecordFolderAndExt(hasVideo, hasAudio, isTS, folder, extension);
  // The joins below add no separator of their own, so folder must be in its final form from here
  // on.
  NormalizeFolder(folder);
  if (withoutTime) {
    result = folder + title + extension;
  } else {
    // With a four-digit year the stamp takes 22 characters, and snprintf cuts off anything beyond
    // the buffer.
    char stamp[64];
    // std::tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 2 print as 2024,03.
    // Commas stand between the time fields because Windows file names may not contain colons.
    // Fixed widths make the names of one title sort by time.
    std::snprintf(stamp, sizeof stamp, " - %04d,%02d,%02d %02d,%02d,%02d",
                  localTime.tm_year + 1900, localTime.tm_mon + 1, localTime.tm_mday,
                  localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
    result = folder + title + stamp + extension;
  }
  if (!folder.empty()) CreateDirectoryPath(folder.c_str());
}

BOOL CBDASettings::MakeUniqueFileName(std::string& path) {
  if (path.empty()) return FALSE;
  std::string folder;
  std::string title;
  std::string extension;
  GetPathFolder(path.c_str(), folder);
  GetPathFileTitle(path.c_str(), title);
  GetPathExtension(path.c_str(), extension);
  // Done before the existence test, so that the folder is there for the recording even when the
  // name is free at once.
  if (!folder.empty()) CreateDirectoryPath(folder.c_str());
  if (!FileExists(path.c_str())) return TRUE;
  for (int n = 1; n <= kMaxUniqueNumber; ++n) {
    // Built from the original title each time, so the numbers do not pile up: _2 follows _1, not
    // _1_2.
    const std::string candidate = folder + title + "_" + std::to_string(n) + extension;
    if (!FileExists(candidate.c_str())) {
      path = candidate;
      return TRUE;
    }
  }
  TraceErr("CBDASettings::MakeUniqueFileName() no free name for %s", path.c_str());
  return FALSE;
}

// Turns a recording's path into that of its side file, in place. It takes the file name where
// MakeUniqueFileName takes the title, so .info follows the recording's own extension and
// recordings that differ only in extension keep separate side files.
void CBDASettings::GetInfoFileName(std::string& path) {
  std::string folder;
  std::string name;
  GetPathFolder(path.c_str(), folder);
  GetPathFileName(path.c_str(), name);
  path = folder + name + ".info";
}

// Asks the current graph for the name of its recording. Without a graph path keeps what the caller
// put in, so a caller that must notice this should pass an empty string.
void CBDASettings::GetRecFilePath(std::string& path) {
  if (IFilterGraph* graph = m_services.GetCurrentGraph(FALSE)) {
    path = graph->GetRecordFileName();
    return;
  }
  TraceErr("CBDASettings::GetRecFilePath() Invalid Graph Handle!");
}
