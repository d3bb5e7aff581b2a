/*
 * Tests the queries about the system: version numbers, processor, media framework, time zone and
 * display. Pure conversions are checked with tables of values. Queries that depend on the machine
 * are either compared with what the system itself reports or fed by a probe, provider or
 * environment variable that the test installs. Where a query can fail, the outputs start with
 * marker values, which shows that a failure leaves them alone.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/system/SystemInfo.h"
#include "platform/registry/SystemFacts.h"
#include "tests/common/TraceCapture.h"

namespace {

TEST(HelpersSystem, DottedVersion) {
  char buffer[50];
  ASSERT_TRUE(FormatDottedVersion(0x01020304, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "1.2.3.4");
  // The highest byte comes first, and each byte is printed as an unsigned number, so 0xFF gives
  // 255 and not -1.
  ASSERT_TRUE(FormatDottedVersion(0xFFFF00FF, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "255.255.0.255");
  std::strcpy(buffer, "kept");
  EXPECT_FALSE(FormatDottedVersion(0x01020304, buffer, 49));
  EXPECT_STREQ(buffer, "kept");
  EXPECT_FALSE(FormatDottedVersion(0x01020304, nullptr, 50));
}

TEST(HelpersSystem, VersionClassAndSystemLine) {
  // The class depends on the exact pair of numbers. Pairs that are not known, such as 5.2 or 10.0,
  // give 0.
  struct {
    DWORD major, minor;
    int cls;
  } cases[] = {{4, 90, 1}, {4, 10, 2}, {5, 0, 3}, {5, 1, 4}, {5, 2, 0},
               {6, 0, 5},  {6, 1, 5},  {4, 0, 0}, {10, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(OSVersionClassOf(c.major, c.minor), c.cls) << c.major << "." << c.minor;
  int cls = -1;
  GetOSVersionClass(cls);
  EXPECT_EQ(cls, 5);
  EXPECT_TRUE(IsWinNT());
}

TEST(HelpersSystem, ProcessorFromTheSystemKey) {
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  std::string name = platform::ProcessorArchitectureName(u.machine);
  testing_support::TraceCapture trace;
  // The expected value comes from the machine name that uname gives, so the test holds on whatever
  // processor it runs. Every name but x86 counts as 64 bit.
  EXPECT_EQ(Is64BitProcessor(), name != "x86" ? TRUE : FALSE);
  EXPECT_TRUE(trace.Contains("CPU: " + name));
}

TEST(HelpersSystem, MediaFrameworkVersionText) {
  // The second and third groups form the number: 08 and 01 give 8.01. The last two digits pick a
  // letter, 04 the fourth (d) and 10 the tenth (j); 00 and 99 stand for no letter. The text must
  // have exactly 12 characters, so one digit less or more is refused.
  struct {
    const char* value;
    BOOL ok;
    double number;
    const char* text;
  } cases[] = {
      {"4.09.00.0904", TRUE, 9.0, "9.00 d"}, {"4.08.01.0810", TRUE, 8.01, "8.01 j"},
      {"4.09.00.0900", TRUE, 9.0, "9.00"},   {"4.09.00.0999", TRUE, 9.0, "9.00"},
      {"4.09.00.090", FALSE, 0, ""},          {"4.09.00.09041", FALSE, 0, ""},
      {"", FALSE, 0, ""},
  };
  for (const auto& c : cases) {
    double number = -1;
    std::string text = "kept";
    EXPECT_EQ(ParseDirectXVersion(c.value, number, text), c.ok) << c.value;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(number, c.number) << c.value;
      EXPECT_EQ(text, c.text) << c.value;
    } else {
      EXPECT_EQ(number, -1);
      EXPECT_EQ(text, "kept");
    }
  }
}

// The probe is a plain function pointer and cannot carry state, so its answer is kept in a global.
bool g_media = false;
bool MediaProbe() { return g_media; }

TEST(HelpersSystem, MediaFrameworkFromTheRegistry) {
  platform::SetMediaFrameworkProbe(&MediaProbe);
  double number = -1;
  std::string text = "kept";
  g_media = false;
  EXPECT_FALSE(GetDirectXVersion(number, text));
  EXPECT_EQ(text, "kept");
  g_media = true;
  EXPECT_TRUE(GetDirectXVersion(number, text));
  EXPECT_DOUBLE_EQ(number, 9.0);
  EXPECT_EQ(text, "9.00 d");
  // Takes the probe out again, since it is global and would affect later tests.
  platform::SetMediaFrameworkProbe(nullptr);
}

// Sets the time zone for the scope.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    // Copied before setenv, which may make the pointer from getenv invalid. m_had keeps a variable
    // that was not set apart from one that was set to an empty text.
    if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (m_had)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    // The C library has to read TZ again, or its time functions would go on using the zone of the
    // scope.
    tzset();
  }

 private:
  std::string m_old;
  bool m_had = false;
};

TEST(HelpersSystem, UtcOffsetOfTheZone) {
  // A TZ text counts hours west of Greenwich as positive, while the result counts seconds east. So
  // -1:30 becomes 5400 and EST5 becomes -18000.
  struct {
    const char* zone;
    int offset;
  } cases[] = {{"UTC0", 0}, {"<+0130>-1:30", 5400}, {"EST5", -18000}};
  for (const auto& c : cases) {
    ScopedZone zone(c.zone);
    EXPECT_EQ(GetUtcOffset(), c.offset) << c.zone;
  }
  // A zone with daylight saving all year round adds its hour.
  ScopedZone always("CET-1CEST,0/0,J365/25");
  EXPECT_EQ(GetUtcOffset(), 7200);
}

bool g_haveDisplay = true;
int g_refresh = 60;
// Stands in for a real screen, with globals to switch it off or to change its refresh rate between
// calls.
bool FakeDisplay(DisplayFacts& facts) {
  if (!g_haveDisplay) return false;
  facts.width = 1920;
  facts.height = 1080;
  facts.bitsPerPixel = 32;
  facts.refreshHz = g_refresh;
  facts.adapter = "Virtual Screen";
  return true;
}

TEST(HelpersSystem, DisplayInfoComesFromTheInstalledProvider) {
  std::string text = "kept", adapter = "kept";
  SetDisplayInfoProvider(nullptr);
  EXPECT_FALSE(GetDisplayInfo(text, adapter));
  EXPECT_EQ(text, "kept");
  SetDisplayInfoProvider(&FakeDisplay);
  g_haveDisplay = false;
  EXPECT_FALSE(GetDisplayInfo(text, adapter));
  EXPECT_EQ(adapter, "kept");
  g_haveDisplay = true;
  ASSERT_TRUE(GetDisplayInfo(text, adapter));
  EXPECT_EQ(text, "1920 x 1080 pixel  (32 bit) (60 Hz)");
  EXPECT_EQ(adapter, "Virtual Screen");
  // A provider that reports 0 does not know the rate, and the text then shows 75 Hz.
  g_refresh = 0;
  ASSERT_TRUE(GetDisplayInfo(text, adapter));
  EXPECT_EQ(text, "1920 x 1080 pixel  (32 bit) (75 Hz)");
  SetDisplayInfoProvider(nullptr);
}

}  // namespace
