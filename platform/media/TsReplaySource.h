// Replays a transport stream file as a live source would send it: whole packets, at the
// stream's own rate (paced by the PCRs of the first PID that carries them; a file without PCRs
// is not paced), in a loop if asked. Each new pass through the file starts with the
// discontinuity flag. Being a file, it is held by a receiver that cannot keep up rather than
// losing data (ConsumerPacing.h).
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/media/IFileSource.h"
#include "platform/media/IReplayControl.h"
#include "platform/ts/PcrPacer.h"
#include "platform/media/PushSource.h"

namespace platform::media {

class TsReplaySource : public PushSource, public IFileSource, public IReplayControl {
 public:
  TsReplaySource();
  ~TsReplaySource() override;

  Result Load(const std::string& path) override;
  std::string GetFileName() const override;
  void SetLoop(bool loop) override { m_loop = loop; }
  void SetPaced(bool paced) override { m_paced = paced; }

 protected:
  Result OpenStream() override;
  void CloseStream() override;
  ReadStatus ReadSome(uint8_t* buffer, size_t capacity, size_t* got) override;

 private:
  int64_t LastPcr(const uint8_t* data, size_t size);
  void Pace(int64_t pcr);

  std::atomic<bool> m_loop{false};
  std::atomic<bool> m_paced{true};
  mutable std::mutex m_lock;
  std::string m_path;
  int m_fd = -1;
  uint64_t m_position = 0;
  ts::PcrPacer m_pacer;
};

}  // namespace platform::media
