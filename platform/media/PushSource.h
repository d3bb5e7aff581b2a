// The base of components that push a stream out of one output pin on their own streaming
// thread: the file readers, the replay source, the multicast receiver, and the receiver's
// capture. A subclass opens its stream, reads from it and closes it; the base runs the thread,
// holds it while the graph is paused, and reports the end of the stream and read errors.
//
// Threading: OpenStream and CloseStream run on the graph's thread (Stopped -> Paused, and
// Paused -> Stopped after the streaming thread has ended). ReadSome runs on the streaming
// thread; it may wait, but only with the interruptible waits of platform/threads (or in short
// steps), so that a stop is not held up. A subclass's destructor calls StopStreaming first: it
// stops the thread and, should the stop have given up a ReadSome that did not return, waits
// (traced) until it has, so the subclass's members are never freed under it.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/media/Component.h"
#include "platform/media/StreamingThread.h"
#include "platform/threads/Wait.h"

namespace platform::media {

class PushSource : public Component {
 public:
  Pin* Output() const { return m_output; }
  Result ChangeState(GraphState from, GraphState to) override;

 protected:
  enum class ReadStatus {
    Data,   // `got` bytes were read
    Again,  // nothing now; ReadSome is called again
    End,    // the stream has ended: the end goes downstream and the thread ends
    Error,  // the stream failed (traced by the subclass): reported and the thread ends
  };

  PushSource(const Guid& classId, std::string name, const MediaType& type,
             size_t chunkSize = 64 * 1024);

  virtual Result OpenStream() = 0;
  virtual void CloseStream() = 0;
  virtual ReadStatus ReadSome(uint8_t* buffer, size_t capacity, size_t* got) = 0;

  void StopStreaming() { m_thread.StopAndWait(); }
  // The next sample carries the discontinuity flag (after a seek, a skip, a lost datagram).
  void MarkDiscontinuity() { m_discontinuity = true; }
  // When the data of the next sample came (Sample::arrival); streaming thread.
  void SetArrival(int64_t steadyNs) { m_arrival = steadyNs; }
  // What the source error event of the next ReadStatus::Error reports (IoError by default).
  void SetErrorDetail(Result detail) { m_errorDetail.store(detail); }
  // A file source: receivers that cannot keep up hold its pushes rather than drop data
  // (ConsumerPacing.h). Set in the constructor; live sources leave it off.
  void SetConsumerPaced(bool paced) { m_consumerPaced = paced; }

 private:
  bool Pump();

  Pin* m_output;
  std::vector<uint8_t> m_buffer;
  platform::Event m_runGate{true, false};  // set while the graph runs
  std::atomic<bool> m_discontinuity{false};
  int64_t m_arrival = kNoTime;  // streaming thread
  std::atomic<Result> m_errorDetail{Result::IoError};
  bool m_consumerPaced = false;
  StreamingThread m_thread;
};

}  // namespace platform::media
