// An independent demultiplexer (ffprobe) finds every program and stream of demo.ini.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

#include "tests/tools/TsCheck.h"

using namespace demotest;

namespace {

// One program as ffprobe lists it. The keys of values are the ones ffprobe prints, so a tag keeps
// its prefix, as in "tag:service_name".
struct ProbedProgram {
  std::map<std::string, std::string> values;
  std::map<int, std::string> codecs;  // PID -> codec name
};

// A stream from popen has to be closed with pclose, which also waits for the child; unique_ptr
// does not call this for a null pipe.
struct PipeCloser {
  void operator()(std::FILE* f) const { pclose(f); }
};

// What ffprobe prints, its messages included.
std::string RunFfprobe(const std::string& arguments, const std::string& file) {
  // popen hands over standard output only, so 2>&1 is what brings ffprobe's messages to the
  // caller. The single quotes keep spaces in the file name together.
  std::string command = std::string(LUMIVOX_FFPROBE) + " " + arguments + " '" + file + "' 2>&1";
  std::unique_ptr<std::FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  std::string out;
  char buffer[4096];
  size_t got;
  // If popen fails, the loop is skipped and the result is empty, which callers see as a listing
  // without programs or streams.
  while (pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
    out.append(buffer, got);
  return out;
}

// ffprobe's compact listing: "program|key=value|...|stream|key=value" and "stream|..." lines.
std::map<long, ProbedProgram> Probe(const std::string& file) {
  std::string out = RunFfprobe(
      "-v error -show_entries program=program_num,pmt_pid,pcr_pid:program_tags=service_name,"
      "service_provider:program_stream=id,codec_name -of compact",
      file);
  std::map<long, ProbedProgram> programs;
  // Kept from line to line, so that "stream|..." lines join the program named before them. The
  // pointer stays valid while programs grows, since a std::map does not move its elements.
  ProbedProgram* program = nullptr;
  std::map<std::string, std::string> stream;
  // Files the stream gathered so far under the current program and starts afresh. The id is
  // hexadecimal text: "0x100" becomes PID 256. A stream without an id, or one before any program,
  // is dropped.
  auto closeStream = [&] {
    if (program && stream.count("id"))
      program->codecs[std::stoi(stream["id"], nullptr, 16)] = stream["codec_name"];
    stream.clear();
  };
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string field;
    bool inStream = false;
    while (std::getline(fields, field, '|')) {
      // The old program is forgotten until program_num arrives, so that no value of the new one
      // lands in it.
      if (field == "program") {
        closeStream();
        program = nullptr;
        inStream = false;
      } else if (field == "stream") {
        closeStream();
        inStream = true;
      } else if (size_t eq = field.find('='); eq != std::string::npos) {
        std::string key = field.substr(0, eq), value = field.substr(eq + 1);
        if (inStream) {
          stream[key] = value;
        } else if (key == "program_num") {
          program = &programs[std::stol(value)];
          program->values[key] = value;
        } else if (program) {
          program->values[key] = value;
        }
      }
    }
    // The end of a line also ends its stream; with nothing gathered this does nothing.
    closeStream();
  }
  return programs;
}

// The codec name ffprobe should print for a stream_type. Type 0x06 is private data and says
// nothing about the content, so the service's Ac3Pid decides between AC-3 and teletext.
std::string CodecOf(const CIni& ini, const std::string& service, int type, int pid) {
  switch (type) {
    case 0x02:
      return "mpeg2video";
    case 0x1B:
      return "h264";
    case 0x03:
    case 0x04:
      return "mp2";
    case 0x06:
      return pid == ini.Number(service, "Ac3Pid") ? "ac3" : "dvb_teletext";
  }
  return "?";
}

TEST(Ffprobe, FindsEveryProgramAndStreamOfTheSet) {
  if (std::string(LUMIVOX_FFPROBE).empty()) GTEST_SKIP() << "ffprobe not installed";
  CIni ini;
  ASSERT_TRUE(ini.Load(DemoPath("demo.ini")));
  for (const std::string& mux : ini.List("Set", "Multiplexes")) {
    SCOPED_TRACE(mux);
    std::map<long, ProbedProgram> programs = Probe(DemoPath(ini.Get(mux, "File")));
    std::vector<std::string> services = ini.List(mux, "Services");
    // Together with the lookup of each service below, equal counts rule out programs that the ini
    // does not list.
    ASSERT_EQ(programs.size(), services.size());
    for (const std::string& sid : services) {
      std::string s = mux + "/" + sid;
      SCOPED_TRACE(s);
      ASSERT_TRUE(programs.count(std::stol(sid)));
      ProbedProgram& p = programs[std::stol(sid)];
      EXPECT_EQ(p.values["tag:service_name"], ini.Get(s, "Name"));
      EXPECT_EQ(p.values["tag:service_provider"], ini.Get(s, "Provider"));
      // PIDs are compared as text, so the ini has to write them just as ffprobe prints them.
      EXPECT_EQ(p.values["pmt_pid"], ini.Get(s, "PmtPid"));
      EXPECT_EQ(p.values["pcr_pid"], ini.Get(s, "PcrPid"));
      std::map<int, std::string> expected;
      for (const std::string& item : ini.List(s, "Streams")) {
        int type = 0, pid = 0;
        // Both numbers are read as decimal, so H.264 (0x1B) on PID 256 stands in the ini as
        // "27:256".
        ASSERT_EQ(std::sscanf(item.c_str(), "%d:%d", &type, &pid), 2);
        expected[pid] = CodecOf(ini, s, type, pid);
      }
      // Comparing whole maps also catches a stream that the ini does not list.
      EXPECT_EQ(p.codecs, expected);
    }
  }
}

TEST(Ffprobe, DecodesEveryStreamOfTheLoopWithoutAnError) {
  if (std::string(LUMIVOX_FFPROBE).empty()) GTEST_SKIP() << "ffprobe not installed";
  CIni ini;
  ASSERT_TRUE(ini.Load(DemoPath("demo.ini")));
  long seconds = ini.Number("Set", "LoopSeconds");
  for (const std::string& mux : ini.List("Set", "Multiplexes")) {
    SCOPED_TRACE(mux);
    // -count_frames makes ffprobe decode the streams, and p=0 drops the section name, so that a
    // line begins with "id=".
    std::string out =
        RunFfprobe("-v error -count_frames -show_entries stream=id,nb_read_frames -of compact=p=0",
                   DemoPath(ini.Get(mux, "File")));
    std::map<int, long> frames;  // PID -> decoded frames
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty()) continue;
      int pid = 0, used = 0;
      // Anything but the listing is a decoder's complaint.
      ASSERT_EQ(std::sscanf(line.c_str(), "id=0x%x|nb_read_frames=%n", &pid, &used), 1) << line;
      // sscanf returns 1 as soon as the id is read, whatever follows; used leaves 0 only if the
      // text up to "nb_read_frames=" matched too.
      ASSERT_GT(used, 0) << line;
      frames[pid] = std::atol(line.c_str() + used);  // "N/A" (the guide data) counts 0
    }
    for (const std::string& sid : ini.List(mux, "Services")) {
      std::string s = mux + "/" + sid;
      for (const char* key : {"VideoPid", "AudioPid", "Ac3Pid", "TeletextPid"}) {
        long pid = ini.Number(s, key);
        if (pid <= 0) continue;
        // Pictures come at 25 a second, MP2 frames last 24 ms and AC-3 frames 32 ms. A 12 second
        // loop thus needs 300, 500 and 375. Teletext has no fixed count and gets -1.
        long expected = std::string(key) == "VideoPid"   ? seconds * 25
                        : std::string(key) == "AudioPid" ? seconds * 1000 / 24
                        : std::string(key) == "Ac3Pid"   ? seconds * 1000 / 32
                                                         : -1;
        if (expected > 0) {
          EXPECT_EQ(frames[int(pid)], expected) << s << " " << key;
        } else {
          // A PID that ffprobe did not list reads as 0 here and fails.
          EXPECT_GT(frames[int(pid)], 0) << s << " teletext pages";
        }
      }
    }
  }
}

}  // namespace
