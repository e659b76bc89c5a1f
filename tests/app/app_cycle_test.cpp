// What the audio cycle shares with other threads: the gate a thread passes before it frees what the cycle
// uses, and the store of MIDI kept for its frame inside the cycle.
#include "CycleGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{

// Both threads arrive before either goes on, so that the next round's writes race as closely as they can.
class SpinBarrier
{
public:
  void Arrive(unsigned round)
  {
    mArrived.fetch_add(1);
    while (mArrived.load(std::memory_order_acquire) < 2 * round)
    {
    }
  }

private:
  alignas(64) std::atomic<unsigned> mArrived{0};
};

unsigned RoundsFromEnvironment(const char* name, unsigned fallback)
{
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? static_cast<unsigned>(std::atoi(value)) : fallback;
}

} // namespace

// The stream's stop against the process callback, as the JACK driver runs them: the stopping thread lowers
// the playing flag and asks the gate; the cycle enters the gate and reads the flag. Whatever the timing, one
// of them sees the other: never does the cycle play on while the stopper goes on to clear its callback. A
// core's store buffer shows the fault within a few hundred thousand rounds when either fence is missing.
TEST(AppCycleGate, TheStopperOrTheCycleAlwaysSeesTheOther)
{
  const unsigned rounds = RoundsFromEnvironment("VQ_GATE_ROUNDS", 300000);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  iplug::CycleGate gate;
  alignas(64) std::atomic<bool> playing{true};
  SpinBarrier barrier;
  std::vector<char> cycleSawPlaying(rounds + 1, 0);
  std::atomic<unsigned> lastRound{rounds};

  std::thread cycle(
      [&]
      {
        for (unsigned round = 1; round <= lastRound.load(std::memory_order_relaxed); ++round)
        {
          barrier.Arrive(3 * round - 2);
          gate.Enter();
          cycleSawPlaying[round] = playing.load(std::memory_order_acquire);
          barrier.Arrive(3 * round - 1);
          gate.Leave();
          barrier.Arrive(3 * round);
        }
      });
  unsigned bothMissed = 0;
  unsigned played = 0;
  for (unsigned round = 1; round <= rounds; ++round)
  {
    playing.store(true, std::memory_order_relaxed);
    barrier.Arrive(3 * round - 2);
    playing.store(false, std::memory_order_release);
    const bool stopperSawCycle = gate.CycleRunning();
    barrier.Arrive(3 * round - 1);
    if (!stopperSawCycle && cycleSawPlaying[round]) ++bothMissed;
    played = round;
    // A slow machine (a sanitizer's build) runs fewer rounds rather than longer.
    if (round < rounds && std::chrono::steady_clock::now() > giveUp) lastRound.store(round);
    barrier.Arrive(3 * round);
    if (round == lastRound.load()) break;
  }
  cycle.join();
  EXPECT_EQ(bothMissed, 0u) << "in " << played << " rounds";
}
