/*
 * Carries messages between the stack's tasks through one ring buffer per task and gives the tasks
 * their turns. A scheduling round checks the timers first, then lets the card manager run, then
 * takes four round-robin steps, each handling at most one message. An expired timer becomes a
 * message in its owner's queue and waits its turn there. Timers and polling use the time last
 * given to ITC_SetTime, so that has to be updated between rounds. In transport-only mode the card
 * manager and the physical poll are left out.
 */
#include "driver/ci/ItcHlp.h"

#include "driver/ci/CIDriver.h"
#include "driver/ci/Link.h"
#include "driver/ci/Physical.h"
#include "driver/ci/ResMng.h"
#include "driver/ci/Session.h"
#include "driver/ci/Trans.h"
#include "foundation/Trace.h"

namespace {
// "a has passed b": a is later than b on the wrapping millisecond clock.
bool After(DWORD a, DWORD b) { return static_cast<int32_t>(a - b) > 0; }
}  // namespace

// Clock, poll time and round-robin position are kept; only queues and timers are reset.
int CItcHlp::ITC_Init() {
  for (Queue& q : m_queues) {
    for (ITC_Msg& m : q.messages) m = ITC_Msg{};
    q.count = 0;
    q.readIndex = 0;
  }
  for (Timer& t : m_timers) t = Timer{};
  return 1;
}

int CItcHlp::ITC_MsgSend(BYTE route, ITC_Msg&& msg) {
  int task = route & 0x0F;
  if (task < CI_TASK_PHYSICAL || task > CI_TASK_HOST) {
    TraceErr("CIMAIN ITC_MsgSend: no task for route 0x%02X, message 0x%02X dropped", route,
             msg.code);
    return 0;
  }
  Queue& q = m_queues[task - 1];
  if (q.count >= kQueueSize) {
    TraceErr("CIMAIN ITC_MsgSend: queue of task %d full, message 0x%02X dropped", task, msg.code);
    return 0;
  }
  // The free slot lies behind the oldest messages and wraps: readIndex 62 with 3 queued gives 65 %
  // 64 = 1.
  int slot = (q.readIndex + q.count) % kQueueSize;
  if ((route & 0xF0) == CI_ROUTE_TIMER) {
    q.messages[slot] = ITC_Msg{};
    q.messages[slot].timerId = msg.timerId;
  } else {
    q.messages[slot] = std::move(msg);
  }
  q.routes[slot] = route;
  ++q.count;
  return 1;
}

bool CItcHlp::ITC_Receive(BYTE task, BYTE& route, ITC_Msg& msg) {
  if (task < CI_TASK_PHYSICAL || task > CI_TASK_HOST) return false;
  Queue& q = m_queues[task - 1];
  if (q.count == 0) return false;
  msg = std::move(q.messages[q.readIndex]);
  q.messages[q.readIndex] = ITC_Msg{};
  route = q.routes[q.readIndex];
  q.readIndex = (q.readIndex + 1) % kQueueSize;
  --q.count;
  return true;
}

bool CItcHlp::ITC_QueueEmpty(BYTE task) const { return ITC_QueueCount(task) == 0; }

int CItcHlp::ITC_QueueCount(BYTE task) const {
  if (task < CI_TASK_PHYSICAL || task > CI_TASK_HOST) return 0;
  return m_queues[task - 1].count;
}

WORD CItcHlp::ITC_SetTimer(WORD id, BYTE owner, DWORD intervalMs) {
  if (id == 0) return 0;
  // The whole table is searched for the id before a free entry is taken; otherwise a free entry
  // ahead of the armed one would give the same id two timers. Re-arming keeps the old owner.
  for (Timer& t : m_timers) {
    if (t.key == id) {
      t.interval = intervalMs;
      t.due = m_now + intervalMs;
      return id;
    }
  }
  for (Timer& t : m_timers) {
    if (t.key == 0) {
      t.key = id;
      t.owner = owner & 0x0F;
      t.interval = intervalMs;
      t.due = m_now + intervalMs;
      return id;
    }
  }
  return 0;
}

int CItcHlp::ITC_KillTimer(WORD id) {
  for (Timer& t : m_timers) {
    if (id != 0 && t.key == id) t = Timer{};
  }
  return 0;
}

bool CItcHlp::ITC_TimerArmed(WORD id) const {
  for (const Timer& t : m_timers)
    if (id != 0 && t.key == id) return true;
  return false;
}

void CItcHlp::ITC_CheckTimers() {
  // m_checked lets the very first check run even when the clock still equals the initial
  // m_lastCheck.
  if (m_checked && m_now == m_lastCheck) return;
  m_checked = true;
  m_lastCheck = m_now;
  for (Timer& t : m_timers) {
    if (t.key == 0 || !After(m_now, t.due)) continue;
    // The next due time counts from now, so a late check sends one message and not one per missed
    // interval: interval 100, due 1000, checked at 1350, next due 1450.
    t.due = m_now + t.interval;
    ITC_Msg msg;
    msg.timerId = t.key;
    ITC_MsgSend(static_cast<BYTE>(CI_ROUTE_TIMER | t.owner), std::move(msg));
  }
}

void CItcHlp::ITC_Schedule() {
  ITC_CheckTimers();
  if (!m_owner.TransportOnly()) m_owner.Physical().PHYS_PnpManager();
  // Six tasks share four steps, so the position carries over: a round starting at 0 runs 0 to 3,
  // the next one 4, 5, 0, 1.
  for (int i = 0; i < 4; ++i) {
    RunStep(m_robin);
    m_robin = (m_robin + 1) % kQueues;
  }
}

void CItcHlp::RunPhysicalStep() {
  BYTE route = 0;
  ITC_Msg msg;
  if (ITC_Receive(CI_TASK_PHYSICAL, route, msg)) {
    m_owner.Physical().PHYSICAL_ProcessMsg(1, route, &msg);
    return;
  }
  // The first poll comes at once; later ones at most every 100 ms.
  if (m_owner.TransportOnly()) return;
  if (m_polled && !After(m_now, m_nextPoll)) return;
  m_polled = true;
  m_nextPoll = m_now + 100;
  m_owner.Physical().PHYSICAL_ProcessMsg(0, 0, nullptr);
}

void CItcHlp::RunStep(int step) {
  if (step == 0) {
    RunPhysicalStep();
    return;
  }
  BYTE task = static_cast<BYTE>(step + 1);
  if (task == CI_TASK_HOST) {
    BYTE route = 0;
    ITC_Msg msg;
    ITC_Receive(task, route, msg);  // nobody listens to the host queue
    return;
  }
  BYTE route = 0;
  ITC_Msg msg;
  if (!ITC_Receive(task, route, msg)) return;
  int eventType = (route & 0xF0) == CI_ROUTE_TIMER ? 2 : 1;
  switch (task) {
    case CI_TASK_LINK:
      m_owner.Link().LINK_ProcessMsg(eventType, route, msg);
      break;
    case CI_TASK_TRANSPORT:
      m_owner.Trans().TRPT_ProcessMsg(eventType, route, msg);
      break;
    case CI_TASK_SESSION:
      m_owner.Session().SESS_ProcessMsg(eventType, route, msg);
      break;
    case CI_TASK_RESMNG:
      m_owner.ResMng().RM_ProcessMsg(eventType, route, msg);
      break;
    default:
      break;
  }
}
