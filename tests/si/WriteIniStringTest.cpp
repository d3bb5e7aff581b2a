// The INI writer of the interactive-service launcher's files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/IniFile.h"
#include "platform/core/Path.h"
#include "si/WriteIniString.h"
#include "tests/common/TraceCapture.h"

namespace {

using testing_support::TraceCapture;

TEST(WriteIniString, WritesChangesAndRemovesValuesOfAbsolutePathsOnly) {
  const std::string file = platform::JoinPath(getenv("LUMIVOX_ROOT"), "mhp.ini");
  EXPECT_TRUE(WriteIniString("Service", "Name", "Das Erste", file.c_str()));
  EXPECT_TRUE(WriteIniString("Service", "PID", "0x1B58", file.c_str()));
  // Writing an existing key replaces its value, which the read below confirms.
  EXPECT_TRUE(WriteIniString("Service", "Name", "ZDF", file.c_str()));
  EXPECT_EQ(CIniFile::ReadString(file, "Service", "Name"), "ZDF");
  // A null value removes the key: the read then falls back to its default "gone", while PID in the
  // same section keeps its value.
  EXPECT_TRUE(WriteIniString("Service", "Name", nullptr, file.c_str()));
  EXPECT_FALSE(CIniFile::ReadString(file, "Service", "Name", "gone") != "gone");
  EXPECT_EQ(CIniFile::ReadString(file, "Service", "PID"), "0x1B58");
  // A null key removes the whole section, and as it was the only one, no section names remain.
  EXPECT_TRUE(WriteIniString("Service", nullptr, nullptr, file.c_str()));
  EXPECT_TRUE(CIniFile::ReadSectionNames(file).empty());

  TraceCapture trace;
  // A relative path is refused with a trace message. The calls after it fail for a null section, a
  // null path and a key containing '='.
  EXPECT_FALSE(WriteIniString("Service", "Name", "x", "mhp.ini"));
  EXPECT_TRUE(trace.Contains("WriteIniString() mhp.ini is no absolute path"));
  EXPECT_FALSE(WriteIniString(nullptr, "Name", "x", file.c_str()));
  EXPECT_FALSE(WriteIniString("Service", "Name", "x", nullptr));
  EXPECT_FALSE(WriteIniString("Service", "Bad=Key", "x", file.c_str()));
}

}  // namespace
