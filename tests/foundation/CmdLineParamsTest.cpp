/*
 * Tests the text forms of a job record and what the record says about its device code, its end and
 * its identity. A job is a row of fields parted by semicolons, which starts either with a quoted
 * program path or, for the mailbox, with the device code. ParseCmdLine reads both: its first flag
 * says a path comes first, its second stops it after the device code. The round-trip tests build
 * text, parse it back and compare records through Dump, while the others check single members
 * against tables of cases. The tests share no changing state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "foundation/CmdLineParams.h"
#include "foundation/system/MailboxWriter.h"

namespace {

// Every member, for comparing whole records.
std::string Dump(const CCmdLineParams& p) {
  // The bars keep empty texts visible, so a value that lands in the wrong member changes the
  // string. m_tJobTime is not part of it; tests that depend on the job time read that member
  // directly.
  return std::to_string(p.m_nDuration) + "|" + p.m_strProductKey + "|" + p.m_strSpare + "|" +
         p.m_strProgramPath + "|" + p.m_strDeviceCode + "|" + p.m_strServiceKey + "|" +
         p.m_strFile + "|" + std::to_string(p.m_nFM) + "|" + std::to_string(p.m_nTO) + "|" +
         std::to_string(p.m_nSO) + "|" + std::to_string(p.m_nEO) + "|" +
         std::to_string(p.m_nQueued) + "|" + std::to_string(p.m_tReceiveTime);
}

// Treated purely as text in these tests: it has to come back character for character, leading
// zeros included.
constexpr const char* kKey = "00010002000300000192";

// The expected strings pin the defaults: m_nFM and m_nTO start at 1, the other numbers at 0 and
// the texts empty. A null code gives the same record as no code at all.
TEST(CmdLineParams, DefaultsConstructorAndCopy) {
  CCmdLineParams d;
  EXPECT_EQ(Dump(d), "0|||||||1|1|0|0|0|0");
  CCmdLineParams coded("010203");
  EXPECT_EQ(Dump(coded), "0||||010203|||1|1|0|0|0|0");
  EXPECT_EQ(Dump(CCmdLineParams(nullptr)), Dump(d));

  // Each member gets a value other than its default, so one left out of the assignment would show
  // up in the comparison.
  CCmdLineParams full;
  full.m_nDuration = 5;
  full.m_strProductKey = "_BDA";
  full.m_strSpare = "s";
  full.m_strProgramPath = "/p";
  full.m_strDeviceCode = "010203";
  full.m_strServiceKey = kKey;
  full.m_strFile = "f";
  full.m_nFM = 0;
  full.m_nTO = 3;
  full.m_nSO = 4;
  full.m_nEO = 6;
  full.m_nQueued = 1;
  // Needs more than 32 bits, so a copy through a narrower type would lose the top digit.
  full.m_tReceiveTime = 0x123456789LL;
  d = full;
  EXPECT_EQ(Dump(d), Dump(full));
}

// A code is read as pairs of hexadecimal digits: the device count, then a type and an index for
// each device. "0201020304" therefore holds two devices, (1, 2) and (3, 4). Types and indexes need
// a total length of exactly 2 + 4 * count, or they come back as -1.
TEST(CmdLineParams, DeviceCodes) {
  struct {
    const char* code;
    int count, type0, index0, type1, index1;
  } cases[] = {
      {"010203", 1, 2, 3, -1, -1},
      {"  010203 \t", 1, 2, 3, -1, -1},  // blanks around are trimmed
      {"01FFab", 1, 255, 171, -1, -1},   // either case
      {"0201020304", 2, 1, 2, 3, 4},
      {"0102", -1, -1, -1, -1, -1},     // too short
      {"020102", 2, -1, -1, -1, -1},    // count 2 needs ten characters
      {"01020304", 1, -1, -1, -1, -1},  // one device, but eight characters
      {"01G203", 1, -1, 3, -1, -1},     // a digit that is no hexadecimal one
      {"zz0203", -1, -1, -1, -1, -1},
      {"000000", 0, -1, -1, -1, -1},  // no devices: length 2 expected
      {"", -1, -1, -1, -1, -1},
  };
  for (const auto& c : cases) {
    CCmdLineParams p(c.code);
    // The count can be valid while the devices are not: "020102" reports 2, yet its six characters
    // fall short of the ten needed, so each type and index is -1. In "01G203" the bad digit spoils
    // just the type, and the index is still 3.
    EXPECT_EQ(p.GetDeviceCount(), c.count) << c.code;
    EXPECT_EQ(p.GetDeviceType(0), c.type0) << c.code;
    EXPECT_EQ(p.GetDeviceIndex(0), c.index0) << c.code;
    EXPECT_EQ(p.GetDeviceType(1), c.type1) << c.code;
    EXPECT_EQ(p.GetDeviceIndex(1), c.index1) << c.code;
    // A negative device number gives -1, even for a well-formed code.
    EXPECT_EQ(p.GetDeviceType(-1), -1) << c.code;
  }
  CCmdLineParams trimmed(" 010203 ");
  // Called for its side effect: reading the count strips the blanks from the stored code. The
  // round-trip test relies on this before it compares records.
  trimmed.GetDeviceCount();
  EXPECT_EQ(trimmed.m_strDeviceCode, "010203");  // trimmed in place
}

TEST(CmdLineParams, ParsesTheMailboxForm) {
  // The blank between the closing quote and the next semicolon is deliberate; neither it nor the
  // quotes may end up in m_strFile.
  const std::string text = std::string(" 010203;P: _BDA;D: 90;Key: ") + kKey +
                           ";File: \"/rec/a b.ts\" ;FM: 1;TO: 2;SO: 5;EO: 10";
  CCmdLineParams p;
  ASSERT_TRUE(ParseCmdLine(text.c_str(), p, FALSE, FALSE));
  EXPECT_EQ(p.m_strDeviceCode, " 010203");  // kept as it stands
  EXPECT_EQ(p.GetDeviceCount(), 1);
  EXPECT_EQ(p.GetDeviceType(0), 2);
  EXPECT_EQ(p.GetDeviceIndex(0), 3);
  EXPECT_EQ(p.m_strProductKey, "_BDA");
  EXPECT_EQ(p.m_nDuration, 90);
  EXPECT_EQ(p.m_strServiceKey, kKey);
  EXPECT_EQ(p.m_strFile, "/rec/a b.ts");
  EXPECT_EQ(p.m_nFM, 1);
  EXPECT_EQ(p.m_nTO, 2);
  EXPECT_EQ(p.m_nSO, 5);
  EXPECT_EQ(p.m_nEO, 10);
  EXPECT_EQ(p.m_strProgramPath, "");

  // Read as a job command line, the code becomes the program path and the "P:" field the
  // device code; the third field then holds no "P:".
  CCmdLineParams shifted;
  // Everything moves by one field: the third one is now "D: 90", where the product tag is
  // expected, so parsing fails. The path and the code were stored before that and stay set.
  EXPECT_FALSE(ParseCmdLine(text.c_str(), shifted, TRUE, FALSE));
  EXPECT_EQ(shifted.m_strProgramPath, "010203");
  EXPECT_EQ(shifted.m_strDeviceCode, "P: _BDA");

  // Only the device code; with the program path flag the path is skipped first.
  CCmdLineParams code;
  // The second flag ends parsing after the code, so the garbage behind it does no harm. The code
  // keeps its blanks here too.
  ASSERT_TRUE(ParseCmdLine("  010203 ;garbage", code, FALSE, TRUE));
  EXPECT_EQ(code.m_strDeviceCode, "  010203 ");
  EXPECT_EQ(code.m_strProductKey, "");
  CCmdLineParams pathAndCode;
  ASSERT_TRUE(ParseCmdLine("\"/usr/bin/telvana\"; 010100", pathAndCode, TRUE, TRUE));
  EXPECT_EQ(pathAndCode.m_strProgramPath, "/usr/bin/telvana");
  EXPECT_EQ(pathAndCode.m_strDeviceCode, " 010100");
}

TEST(CmdLineParams, MalformedLines) {
  // Its EO of 4 differs from the default 0, so the eo column shows whether parsing reached the
  // end. Its FM equals the default 1 and cannot show that.
  const std::string tail = ";Key: k;File: \"f\";FM: 1;TO: 2;SO: 3;EO: 4";
  struct {
    const char* name;
    std::string text;
    bool ok;
    int duration, fm, eo;
  } cases[] = {
      {"empty", "", false, 0, 1, 0},
      {"only separators", ";;;", false, 0, 1, 0},
      {"code only", " 010203", false, 0, 1, 0},
      {"no P tag", " 010203;X: _BDA;D: 5" + tail, false, 0, 1, 0},
      {"P with nothing after", " 010203;P:;D: 5" + tail, false, 0, 1, 0},
      {"fields out of order", " 010203;D: 5;P: _BDA" + tail, false, 0, 1, 0},
      {"FM with nothing after", " 010203;P: _BDA;D: 5;Key: k;File: \"f\";FM:;TO: 2;SO: 3;EO: 4",
       false, 5, 1, 0},
      {"missing EO", " 010203;P: _BDA;D: 5;Key: k;File: \"f\";FM: 7;TO: 2;SO: 3", false, 5, 7, 0},
      {"duration beyond int", " 010203;P: _BDA;D: 99999999999" + tail, false, 0, 1, 0},
      {"non-numeric FM is 0", " 010203;P: _BDA;D: 5;Key: k;File: \"f\";FM: x;TO: 2;SO: 3;EO: 4",
       true, 5, 0, 4},
      {"number ends at a non-digit", " 010203;P: _BDA;D:  12min" + tail, true, 12, 1, 4},
      {"runs of separators are one", ";; 010203;;P: _BDA;;;D: 5;" + tail + ";;", true, 5, 1, 4},
      {"fields after EO ignored", " 010203;P: _BDA;D: 5" + tail + ";junk;more", true, 5, 1, 4},
      {"tag anywhere in its field", " 010203;xP: _BDA;yD: 5" + tail, true, 5, 1, 4},
  };
  // A failed parse does not roll back. With EO missing, duration 5 and FM 7 are already stored
  // while EO keeps its default 0; a caller must not use the record after a failure as if it were
  // untouched.
  for (const auto& c : cases) {
    CCmdLineParams p;
    // Comparing with 0 turns the returned number into a bool, so it can be matched with the ok
    // column.
    EXPECT_EQ(ParseCmdLine(c.text.c_str(), p, FALSE, FALSE) != 0, c.ok) << c.name;
    // What was read before the failure keeps its new value, the rest its old one.
    EXPECT_EQ(p.m_nDuration, c.duration) << c.name;
    EXPECT_EQ(p.m_nFM, c.fm) << c.name;
    EXPECT_EQ(p.m_nEO, c.eo) << c.name;
  }
  CCmdLineParams p;
  EXPECT_FALSE(ParseCmdLine(nullptr, p, FALSE, FALSE));
  EXPECT_FALSE(ParseCmdLine("", p, TRUE, FALSE));
  // A path alone is not enough: even when just the code is wanted, a field must follow the path.
  EXPECT_FALSE(ParseCmdLine("\"/only/the/program\"", p, TRUE, TRUE));
}

TEST(CmdLineParams, BuildsTheJobCommandLine) {
  // Starts with old text to show that the result replaces it rather than being appended.
  std::string line = "old";
  ASSERT_TRUE(BuildCmdLine(line, 90, "010203", "/opt/lumivox/kestrune", "/opt/lumivox/telvana",
                           "_BDA", kKey, "/rec/a.ts", 1, 2, 5, 10));
  EXPECT_EQ(line, std::string("\"/opt/lumivox/kestrune\" \"/opt/lumivox/telvana\"; 010203;P: _BDA;"
                              "D: 90;Key: ") +
                      kKey + ";File: \"/rec/a.ts\";FM: 1;TO: 2;SO: 5;EO: 10");
  std::string parameters;
  ASSERT_TRUE(BuildJobParameters(parameters, 90, "010203", "/opt/lumivox/telvana", "_BDA", kKey,
                                 "/rec/a.ts", 1, 2, 5, 10));
  // The two builders must stay in step: the full line is the quoted launcher, one blank and then
  // exactly the parameters.
  EXPECT_EQ(line, "\"/opt/lumivox/kestrune\" " + parameters);
}

// The launcher stamps the mailbox command with the job's time; a command without it, or with
// one that is no time, is still taken (as commands of older launchers are).
TEST(CmdLineParams, TheJobTimeRidesAfterTheOptionsAndIsOptional) {
  CCmdLineParams job("010203");
  job.m_strProductKey = "_BDA";
  job.m_strServiceKey = kKey;
  job.m_strFile = "/rec/a.ts";
  job.m_tJobTime = 1767225600;
  std::string command;
  ASSERT_TRUE(BuildMailboxCmdLine(&job, command));
  // Searching from the end for ";EO:" checks that the job time is the last field, straight after
  // the last option.
  EXPECT_EQ(command.substr(command.rfind(";EO:")), ";EO: 0;JT: 1767225600");

  const std::string base = std::string(" 010203;P: _BDA;D: 1;Key: ") + kKey +
                           ";File: \"/rec/a.ts\" ;FM: 1;TO: 1;SO: 0;EO: 0";
  struct {
    const char* tail;
    int64_t time;
  } cases[] = {
      {";JT: 1767225600", 1767225600}, {"", 0},        {";JT: soon", 0},
      {";JT: -60", 0},                  {";JT: 12x", 0}, {";later;JT: 1767225600", 0},
  };
  // The job time is stricter than the other numbers: "D: 12min" reads as 12, but "JT: 12x" counts
  // as no time and gives 0, as does a negative one. It is looked for just in the field after EO,
  // so "later" in between hides it. None of this makes the parse fail.
  for (const auto& c : cases) {
    CCmdLineParams p;
    ASSERT_TRUE(ParseCmdLine((base + c.tail).c_str(), p, FALSE, FALSE)) << c.tail;
    EXPECT_EQ(p.m_tJobTime, c.time) << c.tail;
    EXPECT_EQ(p.m_nEO, 0) << c.tail;
  }
}

// The duration is in minutes, and a length of 0 counts as one minute. A job is over as soon as the
// elapsed time reaches that length: 90 minutes are 5400 seconds, so after 89 * 60 = 5340 it is
// still running. The current time is passed in, which keeps the test independent of the clock.
TEST(CmdLineParams, AJobIsOverOnceItsDurationHasPassedSinceItsTime) {
  constexpr int64_t kAt = 1767225600;
  struct {
    int64_t jobTime;
    int duration;
    int64_t secondsLater;
    bool over;
  } cases[] = {
      {0, 1, 100000, false},        // no time known: taken as before
      {kAt, 1, 0, false},           // handed over at once
      {kAt, 1, 59, false},          // within its minute
      {kAt, 1, 60, true},           // its minute has passed
      {kAt, 1, 120, true},          // two minutes later
      {kAt, 90, 89 * 60, false},    // the last minute of a long job
      {kAt, 0, 59, false},          // a job without length still gets its minute
      {kAt, 0, 60, true},
  };
  for (const auto& c : cases) {
    CCmdLineParams p;
    p.m_tJobTime = c.jobTime;
    p.m_nDuration = c.duration;
    EXPECT_EQ(p.IsJobOver(kAt + c.secondsLater), c.over)
        << c.jobTime << " " << c.duration << " " << c.secondsLater;
  }
}

// The receiving side tells a stored job from the mailbox command it became, and the job it was
// started with from another one; each field that differs makes another job.
TEST(CmdLineParams, TheSameJobInBothFormsAndEachFieldThatMakesAnother) {
  std::string parameters;
  ASSERT_TRUE(BuildJobParameters(parameters, 90, "010203", "/opt/lumivox/telvana", "_BDA", kKey,
                                 "/rec/a.ts", 1, 2, 5, 10));
  CCmdLineParams stored;
  ASSERT_TRUE(ParseCmdLine(parameters.c_str(), stored, TRUE, FALSE));
  // Gives the stored job a time, as the text it was parsed from carries none.
  CCmdLineParams sent = stored;
  sent.m_tJobTime = 1767225600;
  std::string command;
  ASSERT_TRUE(BuildMailboxCmdLine(&sent, command));
  CCmdLineParams taken;
  ASSERT_TRUE(ParseCmdLine(command.c_str(), taken, FALSE, FALSE));
  // Receive time and queue mark belong to the receiving side. They are set here, and the program
  // path is absent from the mailbox form, to show that none of the three takes part in the
  // comparison.
  taken.m_tReceiveTime = 1767225650;
  taken.m_nQueued = 1;
  EXPECT_TRUE(taken.IsSameJob(stored, false));
  EXPECT_TRUE(stored.IsSameJob(taken, false));
  // The second argument decides whether the job times must match as well.
  EXPECT_FALSE(taken.IsSameJob(stored, true)) << "the stored job has no job time";
  EXPECT_TRUE(taken.IsSameJob(sent, true));

  // One change for each field that IsSameJob compares regardless of its flag. A new field that
  // tells jobs apart needs an entry here.
  const std::vector<std::function<void(CCmdLineParams&)>> changes = {
      [](CCmdLineParams& p) { p.m_strDeviceCode = "010204"; },
      [](CCmdLineParams& p) { p.m_strProductKey = "_XYZ"; },
      [](CCmdLineParams& p) { p.m_nDuration = 91; },
      [](CCmdLineParams& p) { p.m_strServiceKey = "00010002000300000193"; },
      [](CCmdLineParams& p) { p.m_strFile = "/rec/b.ts"; },
      [](CCmdLineParams& p) { p.m_nFM = 0; },
      [](CCmdLineParams& p) { p.m_nTO = 3; },
      [](CCmdLineParams& p) { p.m_nSO = 6; },
      [](CCmdLineParams& p) { p.m_nEO = 11; },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    // A fresh copy for each change, so that exactly one field differs.
    CCmdLineParams other = taken;
    changes[i](other);
    EXPECT_FALSE(other.IsSameJob(stored, false)) << "change " << i;
  }
  CCmdLineParams later = taken;
  // The same job one day later: equal while times are ignored, another job once they count.
  later.m_tJobTime += 86400;
  EXPECT_TRUE(later.IsSameJob(taken, false));
  EXPECT_FALSE(later.IsSameJob(taken, true));
  CCmdLineParams padded = taken;
  padded.m_strDeviceCode = "  010203 ";
  EXPECT_TRUE(padded.IsSameJob(taken, true));
}

// Every value a job can hold comes back unchanged from both forms.
TEST(CmdLineParams, TrickyValuesRoundTrip) {
  // The names tell what each row strains. Blanks at the ends of the file name survive because it
  // is written in quotes. Texts such as "Key: FM: 1" survive because a tag is sought within its
  // own field, and what follows it is taken whole. Negative numbers down to INT_MIN are valid for
  // FM and TO.
  struct Job {
    const char* name;
    int duration;
    std::string code, program, product, key, file;
    int fm, to, so, eo;
  } jobs[] = {
      {"plain", 90, "010203", "/usr/bin/telvana", "_BDA", kKey, "/rec/a.ts", 1, 2, 5, 10},
      {"blanks in paths", 1, "010100", "/opt/Lumi Vox/tel vana", "_BDA", kKey,
       "/home/u/My Videos/News at 10.ts", 0, 0, 0, 0},
      {"blanks at the ends of the file", 1, "010100", "/p", "_BDA", kKey, "  padded.ts ", 1, 1, 1,
       1},
      {"non-ASCII", 30, "0106ff", "/home/jörg/télé/telvana", "_BDA", kKey,
       "/rec/Nachrichten – Überblick 日本.ts", 1, 4, 0, 0},
      {"texts that look like tags", 5, "010100", "/p/P: D: Key:", "_BDA", "Key: FM: 1",
       "/rec/File: EO: 9.ts", 1, 1, 0, 0},
      {"empty texts", 0, "010100", "", "", "", "", 1, 1, 0, 0},
      {"extreme numbers", INT_MAX, "010100", "/p", "_BDA", kKey, "f", INT_MIN, -1, INT_MAX, 0},
      {"two devices", 60, "0201000302", "/p", "_BDA", kKey, "f", 1, 1, 0, 0},
  };
  for (const auto& j : jobs) {
    std::string parameters;
    ASSERT_TRUE(BuildJobParameters(parameters, j.duration, j.code, j.program, j.product, j.key,
                                   j.file, j.fm, j.to, j.so, j.eo))
        << j.name;
    CCmdLineParams p;
    ASSERT_TRUE(ParseCmdLine(parameters.c_str(), p, TRUE, FALSE)) << j.name;
    p.GetDeviceCount();  // the code's leading blank goes
    // The constructor fills in the code, and the members not set below keep their defaults, which
    // the parsed record must match too.
    CCmdLineParams expected(j.code.c_str());
    expected.m_nDuration = j.duration;
    expected.m_strProgramPath = j.program;
    expected.m_strProductKey = j.product;
    expected.m_strServiceKey = j.key;
    expected.m_strFile = j.file;
    expected.m_nFM = j.fm;
    expected.m_nTO = j.to;
    expected.m_nSO = j.so;
    expected.m_nEO = j.eo;
    EXPECT_EQ(Dump(p), Dump(expected)) << j.name;

    // The mailbox form carries the same job without the program path.
    std::string command;
    ASSERT_TRUE(BuildMailboxCmdLine(&p, command)) << j.name;
    CCmdLineParams again;
    ASSERT_TRUE(ParseCmdLine(command.c_str(), again, FALSE, FALSE)) << j.name;
    again.GetDeviceCount();
    // Filled in by hand because Dump includes the path, which the mailbox text does not carry.
    again.m_strProgramPath = j.program;
    EXPECT_EQ(Dump(again), Dump(expected)) << j.name;
  }
}

// Values the parser would not give back are refused when the job is made.
TEST(CmdLineParams, RefusesValuesThatWouldNotSurvive) {
  // A semicolon would split a field and a quote would end a path early; control characters, 0x7f
  // among them, are refused as well. Blanks at the ends are refused in the code, the product and
  // the key, which are written without quotes, whereas the file name may have them.
  struct {
    const char* name;
    std::string code, launcher, program, product, key, file;
  } cases[] = {
      {"separator in the file", "010100", "/k", "/p", "_BDA", kKey, "/rec/a;b.ts"},
      {"quote in the file", "010100", "/k", "/p", "_BDA", kKey, "/rec/\"a\".ts"},
      {"quote in the program", "010100", "/k", "/p\"x", "_BDA", kKey, "f"},
      {"separator in the launcher", "010100", "/k;x", "/p", "_BDA", kKey, "f"},
      {"line feed in the file", "010100", "/k", "/p", "_BDA", kKey, "a\nb"},
      {"tab in the key", "010100", "/k", "/p", "_BDA", "00\t01", "f"},
      {"delete character", "010100", "/k", "/p", "_BDA", kKey, "a\x7f"},
      {"separator in the code", "01;0100", "/k", "/p", "_BDA", kKey, "f"},
      {"blank before the product", "010100", "/k", "/p", " _BDA", kKey, "f"},
      {"blank after the key", "010100", "/k", "/p", "_BDA", std::string(kKey) + " ", "f"},
      {"blank around the code", " 010100", "/k", "/p", "_BDA", kKey, "f"},
  };
  for (const auto& c : cases) {
    // Filled beforehand to show that a refused job leaves the caller's string as it was, with no
    // half-built line in it.
    std::string out = "unchanged";
    EXPECT_FALSE(
        BuildCmdLine(out, 1, c.code, c.launcher, c.program, c.product, c.key, c.file, 1, 1, 0, 0))
        << c.name;
    EXPECT_EQ(out, "unchanged") << c.name;
  }
}

}  // namespace
