// The folder order of the top-level CMakeLists.txt, checked on every #include and every link of
// the tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/tools/IncludeOrder.h"

namespace {

namespace fs = std::filesystem;
using includeorder::Violation;

// A small tree of its own in the test's temporary root.
class FakeTree {
 public:
  // Needs LUMIVOX_ROOT in the environment, since getenv gives null without it and a path cannot be
  // built from null. Each FakeTree uses the same folder, so only one may live at a time under one
  // root.
  FakeTree() : m_root(fs::path(std::getenv("LUMIVOX_ROOT")) / "include-order") {}
  ~FakeTree() {
    // With the error code, a failed removal is reported here and dropped instead of thrown; an
    // exception leaving a destructor would end the test program.
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }
  void Write(const std::string& path, const std::string& text) {
    // An ofstream creates no folders, so those on the way to the file come first:
    // "platform/ts/T.h" needs platform/ts.
    fs::create_directories((m_root / path).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before a check reads the tree.
    std::ofstream(m_root / path) << text;
  }
  std::string Root() const { return m_root.string(); }

 private:
  fs::path m_root;
};

TEST(IncludeOrder, ReportsEachIncludeOfAFolderListedLaterWithFileAndLine) {
  FakeTree tree;
  // The set in the comment comes first: a reader that did not skip comments would take "wrong" as
  // the folder list. The real one runs over several lines and has a comment among its words.
  tree.Write("CMakeLists.txt",
             "# set(LUMIVOX_FOLDERS wrong)\n"
             "set(LUMIVOX_FOLDERS\n  platform low  # the base\n  high\n  tests)\n");
  tree.Write("platform/CMakeLists.txt", "set(LUMIVOX_PLATFORM_BASE ts core)\n");
  // Of these six lines only the fourth is a violation, found despite the spaces around its "#".
  // The third names a header that the tree does not have, which is no matter here: the path alone
  // decides.
  tree.Write("low/A.h", "#pragma once\n#include <vector>\n#include \"low/B.h\"\n"
                        "  #  include \"high/C.h\"  // upward\n"
                        "// #include \"high/D.h\"\n#include \"ui_Form.h\"\n");
  tree.Write("high/C.cpp",
             "#include \"high/C.h\"\n#include \"low/A.h\"\n#include \"platform/ts/T.h\"\n");
  tree.Write("platform/ts/T.h", "#include \"platform/core/K.h\"\n#include \"low/A.h\"\n");
  tree.Write("platform/core/K.h",
             "#include \"platform/ts/T.h\"\n#include \"platform/media/M.h\"\n");
  // media and devices include each other. Neither is in LUMIVOX_PLATFORM_BASE, so the circle is
  // allowed, as is the step down to core.
  tree.Write("platform/media/M.h",
             "#include \"platform/devices/D.h\"\n#include \"platform/core/K.h\"\n");
  tree.Write("platform/devices/D.h", "#include \"platform/media/M.h\"\n");
  tree.Write("tests/T.cpp", "#include \"high/C.h\"\n");
  tree.Write("other/X.h", "#include \"high/C.h\"\n");  // not a listed folder: not checked

  // Keyed by file and line, so the order in which the tree is walked does not matter.
  std::map<std::string, std::string> found;
  for (const Violation& v : includeorder::CheckTree(tree.Root()))
    found[v.file + ":" + std::to_string(v.line)] = v.included;
  std::map<std::string, std::string> expected = {
      {"low/A.h:4", "high/C.h"},
      {"platform/ts/T.h:1", "platform/core/K.h"},  // ts is the lowest facility
      {"platform/ts/T.h:2", "low/A.h"},             // platform is the lowest folder
      {"platform/core/K.h:2", "platform/media/M.h"},
  };
  // Comparing the whole maps fails on a surplus violation as well as on a missed one.
  EXPECT_EQ(found, expected);
}

// Sub-folders are layers by their libraries' links, and links keep the folder order.
TEST(IncludeOrder, SubFoldersIncludeOnlyWhatTheirLibrariesLinkAndLinksKeepTheOrder) {
  FakeTree tree;
  tree.Write("CMakeLists.txt", "set(LUMIVOX_FOLDERS platform low high)\n");
  tree.Write("platform/CMakeLists.txt", "set(LUMIVOX_PLATFORM_BASE ts core)\n");
  tree.Write("low/A.cpp", "#include \"low/A.h\"\n#include \"low/kit/K.h\"\n");  // not linked
  // All three includes are allowed: low_kit links low, and low/kit/deep has no library in the
  // graph, so its header counts as low/kit's own.
  tree.Write("low/kit/K.cpp",
             "#include \"low/kit/K.h\"\n#include \"low/A.h\"\n#include \"low/kit/deep/D.h\"\n");
  tree.Write("low/kit/deep/D.h", "#include \"low/kit/K.h\"\n");  // owned by low/kit
  tree.Write("low/pages/P.cpp", "#include \"low/kit/K.h\"\n");   // linked through low_kit2
  tree.Write("high/H.cpp", "#include \"low/kit/K.h\"\n#include \"high/sub/S.h\"\n"
                          "#include \"low/pages/P.h\"\n");  // a lower folder, not linked
  // Two libraries may share a folder, as low_kit and low_kit2 do. Circles go by library, not by
  // folder: platform_ts_up links platform_core, which links platform_ts, and that closes none.
  // Qt6::Widgets is no library of the graph and must raise no violation.
  const std::vector<includeorder::Library> graph = {
      {"platform_ts", "platform/ts", {}},
      {"platform_core", "platform/core", {"platform_ts"}},
      {"platform_ts_up", "platform/ts", {"platform_core"}},  // a base facility linking upward
      {"low", "low", {"platform_core"}},
      {"low_bad", "low/bad", {"low", "high"}},                // a folder listed later
      {"low_kit", "low/kit", {"low"}},
      {"low_kit2", "low/kit", {"low_kit"}},
      {"low_pages", "low/pages", {"low_kit2", "Qt6::Widgets"}},
      {"high", "high", {"low_kit", "high_sub"}},
      {"high_sub", "high/sub", {"high"}},                     // a circle in one folder
  };

  std::map<std::string, std::string> includes;
  for (const Violation& v : includeorder::CheckTree(tree.Root(), graph))
    includes[v.file + ":" + std::to_string(v.line)] = v.included;
  std::map<std::string, std::string> expectedIncludes = {{"low/A.cpp:2", "low/kit/K.h"},
                                                         {"high/H.cpp:3", "low/pages/P.h"}};
  EXPECT_EQ(includes, expectedIncludes);

  std::map<std::string, std::string> links;
  for (const Violation& v : includeorder::CheckLinks(tree.Root(), graph)) {
    // Joined rather than assigned, so that several bad links of one library would all show; hence
    // the space after each name in the expected values. The circle of high and high_sub is
    // expected from both of its ends.
    links[v.file] += v.included + " ";
    EXPECT_FALSE(v.reason.empty()) << includeorder::Describe(v);
  }
  std::map<std::string, std::string> expectedLinks = {
      {"platform/ts/CMakeLists.txt (platform_ts_up)", "platform_core "},
      {"low/bad/CMakeLists.txt (low_bad)", "high "},
      {"high/CMakeLists.txt (high)", "high_sub "},
      {"high/sub/CMakeLists.txt (high_sub)", "high "},
  };
  EXPECT_EQ(links, expectedLinks);
}

// Runs the same checks on the real source tree and the link graph of this build. Both readers
// return an empty list when their file is missing, so the sizes are asserted first; otherwise the
// test could pass with nothing compared.
TEST(IncludeOrder, TheTreeKeepsTheOrderItsTopLevelListStates) {
  const std::string root = LUMIVOX_SOURCE_DIR;
  std::vector<std::string> folders =
      includeorder::ReadCMakeList(root + "/CMakeLists.txt", "LUMIVOX_FOLDERS");
  ASSERT_GT(folders.size(), 5u) << "no LUMIVOX_FOLDERS list in the top-level CMakeLists.txt";
  EXPECT_EQ(folders.front(), "platform");
  ASSERT_FALSE(
      includeorder::ReadCMakeList(root + "/platform/CMakeLists.txt", "LUMIVOX_PLATFORM_BASE")
          .empty());
  const std::vector<includeorder::Library> graph = includeorder::ReadLinkGraph(LUMIVOX_LINK_GRAPH);
  ASSERT_GT(graph.size(), 5u) << "no link graph in " << LUMIVOX_LINK_GRAPH;
  std::vector<Violation> violations = includeorder::CheckTree(root, graph);
  for (const Violation& v : includeorder::CheckLinks(root, graph)) violations.push_back(v);
  // One failure for each violation, so a single run lists them all.
  for (const Violation& v : violations) ADD_FAILURE() << includeorder::Describe(v);
  EXPECT_TRUE(violations.empty());
}

}  // namespace
