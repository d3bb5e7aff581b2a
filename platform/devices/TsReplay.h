// Replays a transport-stream file in a loop at its own rate, on a thread of its own.
//
// The rate comes from the PCR of the first PID that carries one: a packet with a PCR is passed
// on when the wall clock has advanced as far as the PCR since the start of the loop (a PCR jump
// of more than two seconds starts a new time base). A file without PCR is paced at 4 Mbit/s.
// Packets that lost their sync byte are skipped until two packets in a row are in step again.
//
// A file of one steady time base that fits in memory plays as an endless broadcast: each pass
// continues the timestamps of the one before, and the broadcast clock and guide follow the
// machine's clock (TsReplayLoop). Other files start a new time base on each pass. A held file
// is read once for all its replays (until it changes on disk), so a retune starts at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/threads/Wait.h"

namespace platform {

class TsReplay {
 public:
  // Called on the replay thread with a batch of whole packets; `discontinuity` on the first
  // batch, and on the first of each loop where the time base starts again. `errors` counts sync losses within the batch.
  using Sink = std::function<void(const uint8_t* packets, size_t count, bool discontinuity,
                                  uint32_t errors)>;

  explicit TsReplay(Sink sink);
  ~TsReplay();
  TsReplay(const TsReplay&) = delete;
  TsReplay& operator=(const TsReplay&) = delete;

  // Starts replaying the file. False (with an error trace) when the file cannot be opened or
  // holds no transport-stream packet.
  bool Start(const std::string& file);
  // Stops the thread; no sink call runs after it returns. Not from within the sink.
  void Stop();

  // How many files this process has read and studied for a replay: a file held in memory is
  // studied once, and a new replay of it (a retune) starts from that until the file changes.
  static uint64_t FilesStudied();

  class Source;  // how the file is read, pass by pass

 private:
  void Run(Source* source, Interrupt* interrupt);

  Sink m_sink;
  std::thread m_thread;
  std::unique_ptr<Interrupt> m_interrupt;
};

}  // namespace platform
