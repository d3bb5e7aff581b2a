// Whether the thread pushing data downstream may be held by a receiver that cannot keep up.
//
// A file source (a recording, a time-shift file, a replayed stream) is read as fast as its
// consumers take it: a receiver whose queue is full waits on such a thread, interruptibly,
// instead of dropping data. A live source (a receiver's capture, a network stream) must never
// be held: there a full receiver drops and counts. The mark belongs to the calling thread: a
// file source's streaming thread sets it around each push, and every receiver downstream runs
// on that thread within the push. Threads without the mark count as live.
#pragma once

namespace platform::media {

bool IsConsumerPaced();

// Marks the calling thread for the scope (or, with false, clears the mark).
class ConsumerPacedScope {
 public:
  explicit ConsumerPacedScope(bool paced = true);
  ~ConsumerPacedScope();
  ConsumerPacedScope(const ConsumerPacedScope&) = delete;
  ConsumerPacedScope& operator=(const ConsumerPacedScope&) = delete;

 private:
  bool m_previous;
};

}  // namespace platform::media
