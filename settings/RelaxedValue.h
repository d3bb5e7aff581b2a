// A single value that one kind of thread writes and others read, such as an option the GUI
// thread sets and a graph or infrared thread reads. Reads and writes are atomic and relaxed:
// each value stands alone, nothing else is published through it. It reads and assigns like the
// plain value, so `if (glbSettings->TimeOSD == 2)` and `glbSettings->TimeOSD = 1` work.
#pragma once

#include <atomic>

template <typename T>
class RelaxedValue {
 public:
  constexpr RelaxedValue(T value = T()) noexcept : m_value(value) {}  // NOLINT: reads as a T
  RelaxedValue(const RelaxedValue& other) noexcept : m_value(other.load()) {}
  RelaxedValue& operator=(const RelaxedValue& other) noexcept {
    store(other.load());
    return *this;
  }
  RelaxedValue& operator=(T value) noexcept {
    store(value);
    return *this;
  }

  operator T() const noexcept { return load(); }  // NOLINT: reads as a T
  T load() const noexcept { return m_value.load(std::memory_order_relaxed); }
  void store(T value) noexcept { m_value.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> m_value;
};
