// The replay source's switches. Any thread; they apply from the next chunk on.
#pragma once

namespace platform::media {

class IReplayControl {
 public:
  virtual ~IReplayControl() = default;
  // Loop: start again at the beginning at the end of the file instead of ending the stream.
  virtual void SetLoop(bool loop) = 0;
  // Paced: deliver at the stream's own rate (by its PCRs); unpaced: as fast as taken.
  virtual void SetPaced(bool paced) = 0;
};

}  // namespace platform::media
