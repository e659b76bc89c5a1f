// A fixed-size single-producer single-consumer ring queue: the only hand-over of messages between threads.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace iplug
{

// Holds up to N elements. One thread pushes, one other thread pops; neither blocks nor allocates.
// T must be copyable; it is copied in and out.
template <typename T, int N> class IPlugQueue
{
  static_assert(N > 0, "a queue holds at least one element");

public:
  // [producer-thread] Appends a copy; returns false, and drops the element, when the queue is full.
  bool Push(const T& element)
  {
    const size_t write = mWrite.load(std::memory_order_relaxed);
    if (write - mRead.load(std::memory_order_acquire) >= static_cast<size_t>(N)) return false;
    mSlots[write % N] = element;
    mWrite.store(write + 1, std::memory_order_release);
    return true;
  }

  // [consumer-thread] Takes the oldest element into `element`; returns false when the queue is empty.
  bool Pop(T& element)
  {
    const size_t read = mRead.load(std::memory_order_relaxed);
    if (read == mWrite.load(std::memory_order_acquire)) return false;
    element = mSlots[read % N];
    mRead.store(read + 1, std::memory_order_release);
    return true;
  }

  // [any-thread] Number of elements waiting; exact only on the consumer thread.
  int ElementsAvailable() const
  {
    return static_cast<int>(mWrite.load(std::memory_order_acquire) - mRead.load(std::memory_order_acquire));
  }

  static constexpr int Capacity() { return N; }

private:
  std::array<T, N> mSlots{};
  // Monotonic counters: their difference is the fill level, so all N slots are usable.
  alignas(64) std::atomic<size_t> mWrite{0};
  alignas(64) std::atomic<size_t> mRead{0};
};

} // namespace iplug
