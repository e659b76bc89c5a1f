// A fixed-size single-producer, single-consumer ring queue for handing small records between two threads
// without locks or allocation; a push onto a full queue drops the record.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace iplug
{

template <typename T, size_t Capacity> class SpscQueue
{
public:
  // [producer-thread] False, and nothing stored, when the queue is full.
  bool Push(const T& item)
  {
    const size_t head = mHead.load(std::memory_order_relaxed);
    const size_t next = (head + 1) % kSlots;
    if (next == mTail.load(std::memory_order_acquire)) return false;
    mItems[head] = item;
    mHead.store(next, std::memory_order_release);
    return true;
  }

  // [consumer-thread] False when the queue is empty.
  bool Pop(T& item)
  {
    const size_t tail = mTail.load(std::memory_order_relaxed);
    if (tail == mHead.load(std::memory_order_acquire)) return false;
    item = mItems[tail];
    mTail.store((tail + 1) % kSlots, std::memory_order_release);
    return true;
  }

private:
  static constexpr size_t kSlots = Capacity + 1; // one slot stays free to tell full from empty
  std::array<T, kSlots> mItems{};
  std::atomic<size_t> mHead{0};
  std::atomic<size_t> mTail{0};
};

} // namespace iplug
