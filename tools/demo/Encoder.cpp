/*
 * Builds ffmpeg command lines for the audio and video streams of each multiplex and runs them as
 * child processes. Queue turns one multiplex into one job with two argument lists, with and
 * without the drawn service name, that write the same files. RunAll keeps up to m_parallelJobs
 * children going, waits for them and retries a failed job once with the plain list. Jobs must be
 * queued before RunAll, which works on m_jobs by index. Readers of the results find the files
 * through OutputPath.
 */
#include "tools/demo/Encoder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <map>

#include "platform/core/Path.h"

extern char** environ;

namespace demo {
namespace {

std::string Seconds() { return std::to_string(kLoopSeconds); }

// Only letters, digits and spaces reach the filter graph: nothing to escape.
std::string FilterText(const std::string& text) {
  // Any other byte becomes a space, so the quote in "Kid's" cannot end the quoted drawtext value.
  // The cast is needed because isalnum is undefined for negative char values.
  std::string out;
  for (char c : text) out += std::isalnum(static_cast<unsigned char>(c)) ? c : ' ';
  return out;
}

std::string VideoSource(const ServiceDef& service, bool hd, bool withText) {
  // The text size and position added below follow the picture height: h/9 is 32 pixels at 288
  // lines and 40 at 360.
  std::string source = std::string(hd ? "testsrc2=size=640x360" : "testsrc=size=352x288") +
                       ":rate=" + std::to_string(kVideoFramesPerSecond) + ":duration=" + Seconds();
  if (withText)
    source += ",drawtext=text='" + FilterText(service.name) +
              "':fontsize=h/9:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=6"
              ":x=(w-tw)/2:y=h-th-h/12";
  return source;
}

// Low resolution and bit rate: the set stays small and quick to make.
std::vector<std::string> CodecArgs(StreamKind kind) {
  // Limits the video to the exact number of pictures in the loop, whatever the source filter
  // delivers.
  std::string frames = std::to_string(kLoopSeconds * kVideoFramesPerSecond);
  switch (kind) {
    case StreamKind::Mpeg2Video:
      return {"-c:v", "mpeg2video", "-b:v", "400k", "-maxrate", "600k", "-bufsize", "1000k",
              "-g", "12", "-bf", "0", "-pix_fmt", "yuv420p", "-frames:v", frames,
              "-f", "mpeg2video"};
    case StreamKind::H264Video:
      // Every access unit opens with a delimiter; SPS and PPS come with every IDR picture.
      return {"-c:v", "libx264", "-preset", "veryfast", "-profile:v", "main",
              "-b:v", "300k", "-maxrate", "450k", "-bufsize", "900k",
              "-g", "25", "-sc_threshold", "0", "-bf", "0",
              "-x264-params", "aud=1:repeat-headers=1", "-pix_fmt", "yuv420p",
              "-frames:v", frames, "-f", "h264"};
    case StreamKind::MpegAudio:
      return {"-ac", "2", "-c:a", "mp2", "-b:a", "128k", "-f", "mp2"};
    case StreamKind::Ac3Audio:
      return {"-ac", "2", "-c:a", "ac3", "-b:a", "192k", "-f", "ac3"};
    case StreamKind::Teletext:
      break;
  }
  return {};
}

const char* Extension(StreamKind kind) {
  switch (kind) {
    case StreamKind::Mpeg2Video:
      return ".m2v";
    case StreamKind::H264Video:
      return ".264";
    case StreamKind::MpegAudio:
      return ".mp2";
    case StreamKind::Ac3Audio:
      return ".ac3";
    case StreamKind::Teletext:
      break;
  }
  return ".bin";
}

std::string Source(const ServiceDef& service, const StreamDef& stream, bool withText) {
  switch (stream.kind) {
    case StreamKind::Mpeg2Video:
      return VideoSource(service, false, withText);
    case StreamKind::H264Video:
      return VideoSource(service, true, withText);
    case StreamKind::MpegAudio:
    case StreamKind::Ac3Audio:
    case StreamKind::Teletext:
      break;
  }
  // The audio splitters accept nothing but 48 kHz, so the source already runs at that rate.
  // withText plays no part in audio.
  return "sine=frequency=" + std::to_string(stream.toneHz) +
         ":beep_factor=4:sample_rate=48000:duration=" + Seconds();
}

// One lavfi input per stream, each mapped to its own output file.
std::vector<std::string> Command(const MultiplexDef& mux, bool withText,
                                 const std::vector<std::string>& outputs) {
  // With -nostdin ffmpeg does not wait for keyboard input, and -y lets it overwrite the files of
  // an earlier run or of the failed first attempt.
  std::vector<std::string> args = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  std::vector<const StreamDef*> streams;
  for (const ServiceDef& service : mux.services) {
    for (const StreamDef& stream : service.streams) {
      // Has to skip the same streams as Queue, in the same order, because outputs[i] is paired
      // with the i-th stream kept here.
      if (stream.kind == StreamKind::Teletext) continue;
      for (const char* arg : {"-f", "lavfi", "-i"}) args.push_back(arg);
      args.push_back(Source(service, stream, withText));
      streams.push_back(&stream);
    }
  }
  // Input options come before all outputs, hence the second loop. Input i has a single stream, so
  // "1:0" selects the whole second source for the second file.
  for (size_t i = 0; i < streams.size(); ++i) {
    args.push_back("-map");
    args.push_back(std::to_string(i) + ":0");
    for (std::string& arg : CodecArgs(streams[i]->kind)) args.push_back(std::move(arg));
    args.push_back(outputs[i]);
  }
  return args;
}

std::string LogTail(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string ignored;
  // An unreadable log gives an empty tail; the caller is already reporting a failure and needs no
  // second one.
  if (!ReadWholeFile(path, bytes, ignored)) return "";
  size_t from = bytes.size() > 400 ? bytes.size() - 400 : 0;
  return std::string(bytes.begin() + long(from), bytes.end());
}

bool NonEmptyFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

EsFormat EsFormatOf(StreamKind kind) {
  switch (kind) {
    case StreamKind::Mpeg2Video:
      return EsFormat::Mpeg2Video;
    case StreamKind::H264Video:
      return EsFormat::H264Video;
    case StreamKind::Ac3Audio:
      return EsFormat::Ac3Audio;
    case StreamKind::MpegAudio:
    case StreamKind::Teletext:
      break;
  }
  // Teletext ends up here too, so callers must sort it out before asking.
  return EsFormat::MpegAudio;
}

CEncoder::CEncoder(std::string ffmpeg, std::string workDir, int parallelJobs)
    : m_ffmpeg(std::move(ffmpeg)),
      m_workDir(std::move(workDir)),
      m_parallelJobs(parallelJobs < 1 ? 1 : parallelJobs) {}

std::string CEncoder::OutputPath(const MultiplexDef& mux, const StreamDef& stream) const {
  // The multiplex name keeps files apart when two multiplexes use the same PID. Name demo and PID
  // 256 give demo-256.m2v for MPEG-2 video.
  return platform::JoinPath(m_workDir,
                            mux.name + "-" + std::to_string(stream.pid) + Extension(stream.kind));
}

void CEncoder::Queue(const MultiplexDef& mux) {
  Job job;
  for (const ServiceDef& service : mux.services)
    for (const StreamDef& stream : service.streams)
      if (stream.kind != StreamKind::Teletext) job.outputs.push_back(OutputPath(mux, stream));
  job.log = platform::JoinPath(m_workDir, mux.name + ".log");
  job.args = Command(mux, true, job.outputs);
  job.fallback = Command(mux, false, job.outputs);
  m_jobs.push_back(std::move(job));
}

bool CEncoder::Start(const Job& job, const std::vector<std::string>& args, int& pid,
                     std::string& error) {
  // The pointers borrow the strings of args and m_ffmpeg, which must stay unchanged until
  // posix_spawnp returns. The list ends with a null pointer, as exec requires.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(m_ffmpeg.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Truncation means that a fallback run replaces the log of the first attempt.
  posix_spawn_file_actions_addopen(&actions, 2, job.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t child = 0;
  int result = posix_spawnp(&child, m_ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself rather than -1. The message is appended, so that
  // RunAll can gather those of several jobs.
  if (result != 0) {
    error += "cannot start " + m_ffmpeg + " (log " + job.log + ")\n";
    return false;
  }
  pid = child;
  return true;
}

bool CEncoder::RunAll(std::string& error) {
  if (!platform::MakeDirs(m_workDir)) {
    error = "cannot create " + m_workDir;
    return false;
  }
  std::map<int, size_t> running;  // child pid -> job
  size_t next = 0;
  bool ok = true;
  while (next < m_jobs.size() || !running.empty()) {
    while (next < m_jobs.size() && int(running.size()) < m_parallelJobs) {
      int pid = 0;
      if (Start(m_jobs[next], m_jobs[next].args, pid, error))
        running[pid] = next;
      else
        ok = false;
      ++next;
    }
    if (running.empty()) continue;
    int status = 0;
    pid_t done = waitpid(-1, &status, 0);
    if (done < 0) {
      error += "lost track of the encoders\n";
      return false;
    }
    // waitpid reports any child of the process; one that was not started here is ignored.
    auto it = running.find(done);
    if (it == running.end()) continue;
    Job& job = m_jobs[it->second];
    // Frees the slot before a retry takes it, so the limit on parallel jobs holds. job refers into
    // m_jobs, not into the map, and stays valid.
    running.erase(it);
    bool success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // A zero exit status is not enough: each output must also exist as a regular file with
    // content.
    for (const std::string& output : job.outputs) success = success && NonEmptyFile(output);
    if (success) continue;
    int pid = 0;
    if (!job.fallback.empty() && !job.usedFallback) {
      // The text filter is optional: without it the pattern goes out plain.
      job.usedFallback = true;
      if (Start(job, job.fallback, pid, error)) {
        // The map entry is gone, so the job's index is recovered from its position in m_jobs.
        running[pid] = size_t(&job - m_jobs.data());
        continue;
      }
    }
    error += "ffmpeg failed (log " + job.log + "): " + LogTail(job.log) + "\n";
    ok = false;
  }
  return ok;
}

}  // namespace demo
