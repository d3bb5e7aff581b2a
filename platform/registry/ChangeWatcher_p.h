// One thread per process that wakes the armed change notifications of registry keys.
//
// Every committed write pokes the store's change file; inotify on that file wakes this thread
// in every process of the root, which then compares the change counters of the armed keys with
// the counts they were armed at. Nothing polls: the thread sleeps in poll() until a write.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/registry/Registry.h"

namespace platform::registry {

class Store;

class ChangeWatcher {
 public:
  explicit ChangeWatcher(Store& store);
  ~ChangeWatcher();
  ChangeWatcher(const ChangeWatcher&) = delete;
  ChangeWatcher& operator=(const ChangeWatcher&) = delete;

  // Calls `onChange` once, on the watcher thread, when the key's counter differs from `count`
  // or the key is gone. REG_STORE_ERROR when inotify or the thread are not to be had.
  RegResult Arm(int64_t key, int64_t count, std::function<void()> onChange, uint64_t& watch);
  // After Cancel returns the callback of that watch neither runs nor will run (called from the
  // callback itself it returns at once).
  void Cancel(uint64_t watch);

 private:
  struct Watch {
    int64_t key;
    int64_t count;
    std::function<void()> onChange;
  };

  bool Start();
  bool AddFileWatch();
  void Loop();
  void Wake();
  void CheckAll();

  Store& m_store;
  int m_inotify = -1;
  int m_fileWatch = -1;
  int m_wake = -1;  // eventfd: a new watch to check, or the end
  bool m_stop = false;
  bool m_started = false;
  std::thread m_thread;

  std::mutex m_mutex;      // guards m_watches, m_next, m_stop
  std::mutex m_fireMutex;  // held while callbacks run, so Cancel can wait for them
  std::map<uint64_t, Watch> m_watches;
  uint64_t m_next = 1;
};

}  // namespace platform::registry
