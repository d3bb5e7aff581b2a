/*
 * Tests the path helpers in three groups: cutting a path text into folder, name, title and
 * extension, finding the running program's own folder, and asking the file system about files or
 * making folders. The splitting works on the text alone, while the file tests create what they
 * need under the platform root.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "foundation/PathHelpers.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "tests/common/TraceCapture.h"

namespace {

// Keeps the files that a test makes below the platform root.
std::string InRoot(const std::string& relative) {
  return platform::JoinPath(platform::Root(), relative);
}

TEST(HelpersPath, SplitsOnEitherSeparator) {
  // The folder keeps its closing separator, and the extension keeps its dot. Only the last dot of
  // the file name counts, so News.mpg.info has the title News.mpg, and the dot in /a.b/noext
  // belongs to the folder and yields no extension.
  struct {
    const char* path;
    const char* folder;
    const char* name;
    const char* title;
    const char* extension;
  } cases[] = {
      {"/tv/prog.EXE", "/tv/", "prog.EXE", "prog", ".EXE"},
      {"D:\\Rec\\News.mpg", "D:\\Rec\\", "News.mpg", "News", ".mpg"},
      {"rec/a.b/News.mpg.info", "rec/a.b/", "News.mpg.info", "News.mpg", ".info"},
      {"/a.b/noext", "/a.b/", "noext", "noext", ""},
      {"/folder/", "/folder/", "", "", ""},
      {"plain", "", "plain", "plain", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    std::string folder, name, title, extension;
    GetPathFolder(c.path, folder);
    GetPathFileName(c.path, name);
    GetPathFileTitle(c.path, title);
    GetPathExtension(c.path, extension);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(title, c.title) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
  }
  std::string replaced;
  ReplaceFileTitle("/rec/News.mpg", "Weather", replaced);
  EXPECT_EQ(replaced, "/rec/Weather.mpg");
  // A null path empties the output, which still held the result of the call before.
  GetPathFolder(nullptr, replaced);
  EXPECT_EQ(replaced, "");
}

TEST(HelpersPath, ProgramFolderNameAndLauncher) {
  std::string folder, name, launcher, alone;
  GetExeFolderAndName(folder, name);
  GetExeFolder(alone);
  GetLauncherPath(launcher);
  EXPECT_EQ(name, "foundation_tests");  // the real file name, no extension added
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
  // Both ways of asking for the folder must agree, closing slash included, because callers append
  // a file name directly.
  EXPECT_EQ(folder, alone);
  EXPECT_TRUE(FileExists((folder + name).c_str()));
  EXPECT_EQ(launcher, folder + "kestrune");
}

TEST(HelpersPath, FileQueries) {
  std::string file = InRoot("sizes.bin");
  // The temporary stream closes at the end of the statement, so all 1234 bytes are in the file
  // before its size is asked.
  std::ofstream(file, std::ios::binary) << std::string(1234, 'x');
  EXPECT_TRUE(FileExists(file.c_str()));
  // FileExists also accepts a folder, whereas GetFileLength below answers -1 for one.
  EXPECT_TRUE(FileExists(platform::Root().c_str()));
  EXPECT_FALSE(FileExists(InRoot("missing").c_str()));
  EXPECT_FALSE(FileExists(nullptr));
  EXPECT_EQ(GetFileLength(file.c_str()), 1234);
  EXPECT_EQ(GetFileLength(InRoot("missing").c_str()), -1);
  EXPECT_EQ(GetFileLength(platform::Root().c_str()), -1);  // a folder is no file
  EXPECT_EQ(GetFileSize64(file.c_str()), 1234u);
  testing_support::TraceCapture trace;
  // A missing file gives 0 here, the same as an empty one would. Only the trace tells them apart,
  // unlike the -1 of GetFileLength.
  EXPECT_EQ(GetFileSize64(InRoot("missing").c_str()), 0u);
  EXPECT_TRUE(trace.Contains("GetFileSizeEx: Error open file: " + InRoot("missing")));
  EXPECT_TRUE(trace.Contains("No such file or directory"));
}

TEST(HelpersPath, CreateDirectoryPathMakesEveryLevel) {
  std::string withSlash = InRoot("dirs/a/b/");
  std::string without = InRoot("dirs/a/b");
  ASSERT_TRUE(CreateDirectoryPath(withSlash.c_str()));
  EXPECT_TRUE(platform::IsDir(without));
  EXPECT_TRUE(CreateDirectoryPath(without.c_str()));  // all there already
  std::string mixed = InRoot("dirs\\c\\\\d\\");
  ASSERT_TRUE(CreateDirectoryPath(mixed.c_str()));
  EXPECT_TRUE(platform::IsDir(InRoot("dirs/c/d")));

  std::string file = InRoot("dirs/file");
  std::ofstream(file) << "x";
  // A plain file stands where a folder would be needed, so the path cannot be made.
  EXPECT_FALSE(CreateDirectoryPath((file + "/below").c_str()));
  std::string deep = InRoot("deep");
  // Adds 64 levels below "deep", which is more than the function accepts.
  for (int i = 0; i < 64; ++i) deep += "/l";
  EXPECT_FALSE(CreateDirectoryPath(deep.c_str()));
  EXPECT_FALSE(platform::IsDir(InRoot("deep")));  // refused before anything was made
  EXPECT_FALSE(CreateDirectoryPath(""));
  EXPECT_FALSE(CreateDirectoryPath(nullptr));
  // The root folder is there already, which counts as success.
  EXPECT_TRUE(CreateDirectoryPath("/"));
}

}  // namespace
