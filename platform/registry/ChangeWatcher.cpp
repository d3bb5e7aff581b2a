/*
 * Runs armed callbacks when a registry key's change counter moves. Arm stores a watch and starts
 * the thread on first use; the thread sleeps until the change file or the eventfd stirs, then
 * CheckAll compares counters and fires what differs. m_fireMutex is taken before m_mutex wherever
 * both are held, and callbacks run under m_fireMutex alone.
 */
#include "platform/registry/ChangeWatcher_p.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/registry/Store_p.h"

namespace platform::registry {

ChangeWatcher::ChangeWatcher(Store& store) : m_store(store) {}

ChangeWatcher::~ChangeWatcher() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Set before Wake, so the thread finds it when it wakes. The join must happen outside m_mutex,
    // which Loop takes, and before the descriptors it reads are closed. Never destroy the watcher
    // from a callback: a thread cannot join itself.
    m_stop = true;
  }
  Wake();
  if (m_thread.joinable()) m_thread.join();
  if (m_inotify >= 0) close(m_inotify);
  if (m_wake >= 0) close(m_wake);
}

RegResult ChangeWatcher::Arm(int64_t key, int64_t count, std::function<void()> onChange,
                             uint64_t& watch) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!Start()) return REG_STORE_ERROR;
    // Written under the lock, so the id is in place before the callback can run, which may be
    // before Arm returns.
    watch = m_next++;
    m_watches[watch] = Watch{key, count, std::move(onChange)};
  }
  // A write between reading `count` and now may already have been checked without this watch.
  Wake();
  return REG_OK;
}

void ChangeWatcher::Cancel(uint64_t watch) {
  std::thread::id watcherThread;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_watches.erase(watch);
    watcherThread = m_thread.get_id();
  }
  // Without a thread no callback can be running; on the watcher thread m_fireMutex is already
  // held, and waiting for it would deadlock.
  if (watcherThread == std::thread::id() || watcherThread == std::this_thread::get_id()) return;
  // CheckAll holds this mutex from before it removes a watch until its callbacks end, so getting
  // it means they are done. The caller must hold no lock that a callback needs.
  std::lock_guard<std::mutex> waitForCallbacks(m_fireMutex);
}

// Needs m_mutex held. After a failure the descriptors that did open are kept, and the next Arm
// tries the rest again.
bool ChangeWatcher::Start() {
  if (m_started) return true;
  if (m_inotify < 0) m_inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (m_wake < 0) m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_inotify < 0 || m_wake < 0 || !AddFileWatch()) return false;
  try {
    m_thread = std::thread(&ChangeWatcher::Loop, this);
  } catch (const std::system_error&) {
    return false;
  }
  m_started = true;
  return true;
}

bool ChangeWatcher::AddFileWatch() {
  // The file may have been removed with the root's other files; the watch needs it to exist.
  int fd = open(m_store.ChangeFile().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  // Closed before the watch is added, so our own close is not reported as a change.
  if (fd >= 0) close(fd);
  m_fileWatch = inotify_add_watch(m_inotify, m_store.ChangeFile().c_str(),
                                  IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                      IN_MOVE_SELF);
  return m_fileWatch >= 0;
}

void ChangeWatcher::Wake() {
  if (m_wake < 0) return;
  uint64_t one = 1;
  ssize_t ignored = write(m_wake, &one, sizeof one);
  (void)ignored;
}

void ChangeWatcher::Loop() {
  pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
  // The buffer is read as inotify_event records and needs their alignment.
  alignas(inotify_event) char events[4096];
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      if (m_stop) return;
    }
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bool rewatch = false;
    ssize_t n;
    while ((n = read(m_inotify, events, sizeof events)) > 0) {
      for (ssize_t pos = 0; pos + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + pos);
        if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) rewatch = true;
        // Records vary in length: e->len counts the name bytes that follow the fixed part.
        pos += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    uint64_t count;
    // One read resets the eventfd to zero and the next fails, ending the loop; several wakes merge
    // into one check. Draining before CheckAll means a later wake still ends the next poll.
    while (read(m_wake, &count, sizeof count) > 0) {
    }
    if (rewatch) {
      inotify_rm_watch(m_inotify, m_fileWatch);
      AddFileWatch();
    }
    CheckAll();
  }
}

void ChangeWatcher::CheckAll() {
  struct Armed {
    uint64_t watch;
    int64_t key;
    int64_t count;
  };
  std::vector<Armed> armed;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Copied so that the store is queried without m_mutex and Arm and Cancel need not wait for it.
    for (const auto& [id, w] : m_watches) armed.push_back({id, w.key, w.count});
  }
  std::vector<uint64_t> fired;
  for (const Armed& a : armed) {
    int64_t now = 0;
    RegResult r = m_store.ChangeCount(a.key, now);
    // Any difference fires: armed at 7, a count of 9 fires and 7 does not. Other errors leave the
    // watch armed for the next wake.
    if (r == REG_KEY_DELETED || (r == REG_OK && now != a.count)) fired.push_back(a.watch);
  }
  if (fired.empty()) return;

  std::lock_guard<std::mutex> firing(m_fireMutex);
  std::vector<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (uint64_t id : fired) {
      auto it = m_watches.find(id);
      if (it == m_watches.end()) continue;  // cancelled meanwhile
      calls.push_back(std::move(it->second.onChange));
      // Removed before the call, so each watch fires once and its callback may arm a new one.
      m_watches.erase(it);
    }
  }
  for (auto& call : calls)
    if (call) call();
}

}  // namespace platform::registry
