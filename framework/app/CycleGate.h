// Where a thread that takes away something the audio cycle uses (a part, a callback) meets the cycle itself.
#pragma once

#include <atomic>

namespace iplug
{

// The taker marks the thing gone, then asks whether a cycle runs that may still see it; the cycle marks that
// it runs, then looks at the thing. Each side writes one flag and then reads the other's: without a full
// fence between the write and the read on both sides, both reads may miss the other's write (a core's store
// buffer lets its read go first), and the cycle then uses what the taker goes on to free.
class CycleGate
{
public:
  // At the start of a cycle, before anything a taker may take is looked at. [audio-thread] Never blocks.
  void Enter() noexcept
  {
    mInCycle.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
  // Once the cycle is done with all it looked at. [audio-thread] Never blocks.
  void Leave() noexcept { mInCycle.store(false, std::memory_order_release); }
  // After the taker marked something gone: whether a cycle runs that may still see it as it was; once this
  // says no, every later cycle sees it gone. [any-thread] Never the audio thread.
  bool CycleRunning() const noexcept
  {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return mInCycle.load(std::memory_order_acquire);
  }

private:
  std::atomic<bool> mInCycle{false};
};

} // namespace iplug
