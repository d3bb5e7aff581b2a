// The elementary streams of the demo set, made by ffmpeg at build time: a moving test pattern
// with the service name burnt in (plain, when the text filter is missing or fails) as MPEG-2 or
// H.264 video, and a beeping tone as MPEG-1 Layer II or AC-3 audio.
#pragma once

#include <string>
#include <vector>

#include "tools/demo/DemoSet.h"
#include "tools/demo/ElementaryStream.h"

namespace demo {

EsFormat EsFormatOf(StreamKind kind);  // not for teletext, which the generator writes itself

class CEncoder {
 public:
  // ffmpeg: the program (a path or a name looked up in PATH); workDir: where the streams go.
  CEncoder(std::string ffmpeg, std::string workDir, int parallelJobs);

  // The file the stream's encoding writes, in the work folder.
  std::string OutputPath(const MultiplexDef& mux, const StreamDef& stream) const;
  // Queues the encoding of every audio and video stream of the multiplex: one ffmpeg run,
  // which saves the start-up of a process per stream.
  void Queue(const MultiplexDef& mux);
  // Runs every queued job, several at once. False, with the errors of all failed jobs and the
  // end of their ffmpeg messages, when one failed.
  bool RunAll(std::string& error);

 private:
  struct Job {
    std::vector<std::string> args;
    std::vector<std::string> fallback;  // without the text filter
    std::vector<std::string> outputs;
    std::string log;
    bool usedFallback = false;
  };
  bool Start(const Job& job, const std::vector<std::string>& args, int& pid, std::string& error);

  std::string m_ffmpeg;
  std::string m_workDir;
  int m_parallelJobs;
  std::vector<Job> m_jobs;
};

}  // namespace demo
