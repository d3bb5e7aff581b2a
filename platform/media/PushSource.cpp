/*
 * Runs a subclass's stream on a thread of its own. ChangeState opens the stream and starts the
 * thread on leaving Stopped, then opens and shuts a gate as the graph runs or pauses. Pump passes
 * that gate before each read and delivers what was read, until the stream ends or fails or a stop
 * interrupts the wait.
 */
#include "platform/media/PushSource.h"

#include <utility>

#include "platform/media/ConsumerPacing.h"
#include "platform/trace/Trace.h"

namespace platform::media {

PushSource::PushSource(const Guid& classId, std::string name, const MediaType& type,
                       size_t chunkSize)
    : Component(classId, std::move(name)),
      m_buffer(chunkSize),
      m_thread([this] { return Pump(); }) {
  m_output = AddPin(std::make_unique<Pin>(*this, "Output", PinDirection::Output,
                                          std::vector{type}));
}

Result PushSource::ChangeState(GraphState from, GraphState to) {
  if (from == GraphState::Stopped) {
    Result r = OpenStream();
    if (Failed(r)) return r;
    // An earlier run may have left the gate set. Shut before the thread starts, it keeps data from
    // flowing while the graph is only paused.
    m_runGate.Reset();
    if (!m_thread.Start()) {
      TraceErr("%s: cannot start the streaming thread", Name().c_str());
      CloseStream();
      return Result::Fail;
    }
  } else if (to == GraphState::Running) {
    m_runGate.Set();
  } else if (to == GraphState::Paused) {
    m_runGate.Reset();
  } else {
    m_thread.Stop();
    CloseStream();
  }
  return Result::Ok;
}

bool PushSource::Pump() {
  if (m_runGate.Wait(INFINITE_WAIT) == platform::WaitResult::Interrupted) return false;
  size_t got = 0;
  switch (ReadSome(m_buffer.data(), m_buffer.size(), &got)) {
    case ReadStatus::Data: {
      Sample sample;
      sample.data = m_buffer.data();
      sample.size = got;
      // Read and cleared in one step, so a mark goes out on one sample and another set meanwhile
      // is kept for the next.
      sample.discontinuity = m_discontinuity.exchange(false);
      sample.arrival = std::exchange(m_arrival, kNoTime);
      ConsumerPacedScope paced(m_consumerPaced);
      m_output->Deliver(sample);
      return true;
    }
    case ReadStatus::Again:
      return true;
    case ReadStatus::End:
      m_output->DeliverEndOfStream();
      NotifyEvent(GraphEventCode::EndOfStream);
      return false;
    case ReadStatus::Error:
      NotifyEvent(GraphEventCode::SourceError, m_errorDetail.load());
      return false;
  }
  return false;
}

}  // namespace platform::media
