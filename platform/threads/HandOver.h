// Hand-overs the thread sanitizer cannot see: a library (GStreamer, Qt's event queue) passes data
// between threads under locks of its own that are not instrumented. HandOver marks the moment the
// data passes to other threads (posting it, registering a callback, the end of a call), TakeOver
// the moment a thread takes it (receiving it, the start of a call, freeing it), so the sanitizer
// orders them as the library does. The data's address must be no lock's or atomic's (a struct
// whose first member is one): their release replaces, rather than adds to, what the sanitizer
// keeps at an address, and the hand-over would be lost. Nothing in other builds.
#pragma once

#include <utility>

namespace platform {

void HandOver(const void* data);
void TakeOver(const void* data);

// Work posted to another thread's event queue (a queued call, a single-shot timer), wrapped:
//   QMetaObject::invokeMethod(target, platform::HandedOver(std::move(work)), Qt::QueuedConnection);
// The queue stores its own copy of the work and runs or drops it on the target's thread. The copy
// marks the hand-over once it is stored (after every write of the posting thread, the work's
// captures included); the run marks the take-over before the work reads anything, and so does
// the drop before the copy is freed. The copy is shared by count with the posting call, which may
// return after the run and then be the one that frees it: the run hands the copy back once the
// work is done. The work must not begin with a lock or an atomic (see above).
template <class Work>
class HandedOver {
 public:
  explicit HandedOver(Work work) : m_work(std::move(work)) { HandOver(this); }
  HandedOver(HandedOver&& other) : m_work(std::move(other.m_work)) { HandOver(this); }
  HandedOver(const HandedOver& other) : m_work(other.m_work) { HandOver(this); }
  HandedOver& operator=(const HandedOver&) = delete;
  ~HandedOver() { TakeOver(this); }

  decltype(auto) operator()() {
    TakeOver(this);
    const Done done{this};
    return m_work();
  }

 private:
  struct Done {
    const void* data;
    ~Done() { HandOver(data); }
  };

  Work m_work;
};

}  // namespace platform
