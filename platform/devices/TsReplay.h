// Replays a transport-stream file in a loop at its own rate, on a thread of its own.
//
// The rate comes from the PCR of the first PID that carries one: a packet with a PCR is passed
// on when the wall clock has advanced as far as the PCR since the start of the loop (a PCR jump
// of more than two seconds starts a new time base). A file without PCR is paced at 4 Mbit/s.
// Packets that lost their sync byte are skipped until two packets in a row are in step again.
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
  // batch of each loop. `errors` counts sync losses within the batch.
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

 private:
  void Run(FILE* file, Interrupt* interrupt);

  Sink m_sink;
  std::thread m_thread;
  std::unique_ptr<Interrupt> m_interrupt;
};

}  // namespace platform
