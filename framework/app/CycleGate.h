// Where a thread that takes away something the audio cycle uses (a part, a callback) meets the cycle itself.
#pragma once

#include <atomic>

namespace iplug
{

// The taker marks the thing gone, then asks whether a cycle runs that may still see it; the cycle marks that
// it runs, then looks at the thing. Each side writes one flag and then reads the other's: with plain stores
// and loads both reads may miss the other's write (a core's store buffer lets its read go first), and the
// cycle then uses what the taker goes on to free. Both sides therefore change the gate's flag with a
// read-modify-write: such changes are read in one order, so either the taker's comes first and hands the
// cycle everything written before it, or the cycle's does and the taker sees the cycle running.
class CycleGate
{
public:
  // At the start of a cycle, before anything a taker may take is looked at. [audio-thread] Never blocks.
  void Enter() noexcept { mInCycle.exchange(1, std::memory_order_acq_rel); }
  // Once the cycle is done with all it looked at. [audio-thread] Never blocks.
  void Leave() noexcept { mInCycle.store(0, std::memory_order_release); }
  // After the taker marked something gone: whether a cycle runs that may still see it as it was; once this
  // says no, every later cycle sees it gone. [any-thread] Never the audio thread.
  bool CycleRunning() noexcept { return mInCycle.fetch_add(0, std::memory_order_acq_rel) != 0; }

private:
  std::atomic<int> mInCycle{0};
  static_assert(std::atomic<int>::is_always_lock_free);
};

} // namespace iplug
