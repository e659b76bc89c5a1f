// What the audio cycle shares with other threads: the gate a thread passes before it frees what the cycle
// uses, and the store of MIDI kept for its frame inside the cycle.
#include "CycleGate.h"
#include "CycleMidi.h"
#include "HostFixture.h"

#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using namespace vqtest;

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

namespace
{

// The note-ons the plug-in was handed, from the queue or inside a slice, as note and velocity.
std::vector<std::string> NotesHeard(CallLog& audioLog)
{
  std::vector<std::string> notes;
  for (const std::string& call : audioLog.Calls())
  {
    unsigned status = 0, note = 0, velocity = 0;
    if (std::sscanf(call.c_str(), "midi %X %u %u", &status, &note, &velocity) == 3 && (status & 0xF0) == 0x90)
      notes.push_back(std::to_string(note) + "/" + std::to_string(velocity));
  }
  return notes;
}

// The messages the watcher said it dropped, whatever the reason.
unsigned SaidDropped(const std::string& err)
{
  unsigned total = 0;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
  {
    unsigned count = 0;
    if (std::sscanf(line.c_str(), "Product: %u incoming MIDI messages were dropped", &count) == 1)
      total += count;
  }
  return total;
}

} // namespace

namespace
{

// A thread of its own that runs what it is given, one call at a time, and lives as long as the object: its id
// is never handed to another thread meanwhile.
class OtherThread
{
public:
  OtherThread() : mThread([this] { Serve(); }) {}
  ~OtherThread()
  {
    Run(nullptr);
    mThread.join();
  }
  void Run(std::function<void()> task)
  {
    std::unique_lock<std::mutex> lock(mMutex);
    mTask = std::move(task);
    mPending = true;
    mWake.notify_all();
    mWake.wait(lock, [this] { return !mPending; });
  }

private:
  void Serve()
  {
    for (;;)
    {
      std::unique_lock<std::mutex> lock(mMutex);
      mWake.wait(lock, [this] { return mPending; });
      const bool last = !mTask;
      if (mTask) mTask();
      mPending = false;
      mWake.notify_all();
      if (last) return;
    }
  }

  std::mutex mMutex;
  std::condition_variable mWake;
  std::function<void()> mTask;
  bool mPending = false;
  std::thread mThread;
};

} // namespace

// The store of the cycle's MIDI is held by the thread that renders, from its first buffer until no stream
// renders; another thread neither adds nor takes, and the next holder starts empty, whatever was left.
TEST(AppCycleMidi, OneThreadAtATimeHoldsTheStoreAndTheNextStartsEmpty)
{
  using Kept = iplug::CycleMidi::Kept;
  iplug::CycleMidi store(2);
  OtherThread other;
  const iplug::MidiMessage* messages = nullptr;

  EXPECT_EQ(store.Push(0, 0x90, 60, 1), Kept::kNotHolder) << "before any buffer";
  ASSERT_TRUE(store.Hold(256));
  EXPECT_EQ(store.Push(10, 0x90, 60, 1), Kept::kKept);
  EXPECT_EQ(store.Push(20, 0x90, 61, 1), Kept::kKept);
  EXPECT_EQ(store.Push(30, 0x90, 62, 1), Kept::kFull);
  other.Run(
      [&]
      {
        EXPECT_FALSE(store.Hold(512));
        EXPECT_EQ(store.Push(0, 0x90, 63, 1), Kept::kNotHolder);
        EXPECT_EQ(store.TakeSlice(256, 64, messages), 0);
      });
  ASSERT_EQ(store.TakeSlice(256, 15, messages), 1);
  EXPECT_EQ(messages[0].mData1, 60);
  EXPECT_EQ(messages[0].mOffset, 10);

  EXPECT_EQ(store.Release(), 1u) << "the one never played";
  other.Run(
      [&]
      {
        EXPECT_TRUE(store.Hold(1024));
        EXPECT_EQ(store.TakeSlice(1024, 64, messages), 0) << "nothing of the last holder's";
        EXPECT_EQ(store.Push(5, 0x90, 64, 1), Kept::kKept);
        ASSERT_EQ(store.TakeSlice(1024, 64, messages), 1);
        EXPECT_EQ(messages[0].mOffset, 5);
      });
  EXPECT_FALSE(store.Hold(2048));
  EXPECT_EQ(store.Push(0, 0x90, 65, 1), Kept::kNotHolder);
}

// No stream renders (the chosen driver's stream did not open): what arrives meanwhile, through the queue or
// from an input inside a cycle on the thread that rendered last, is dropped and said, and the next stream
// does not play it all at once in its first slice.
TEST_F(HostFixture, MidiThatArrivesWhileNoStreamRendersIsDroppedNotPlayedLateInABurst)
{
  devices.drivers["jack"].openedFrames = 256;
  devices.drivers["pulse"].openFails = true;
  WriteAll(settings, "[audio]\ndriver=jack\n");
  testing::internal::CaptureStderr();
  Start(std::chrono::milliseconds(10), std::chrono::milliseconds(20));
  FakeMidiInput* midi = devices.lastMidiIn;
  ASSERT_NE(midi, nullptr);
  devices.lastDriver->Deliver();

  iplug::AppSettings pulse = host->Settings();
  pulse.driver = "pulse";
  std::string error;
  ASSERT_FALSE(host->ApplySettings(pulse, error));
  ASSERT_FALSE(host->AudioRunning());
  midi->Send({0x90, 60, 100}, 10); // from the input's cycle on the thread that rendered
  std::thread([&] { midi->Send({0x90, 61, 100}); }).join();
  std::thread([&] { midi->Send({0xF0, 0x7D, 1, 0xF7}); }).join();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  iplug::AppSettings jack = host->Settings();
  jack.driver = "jack";
  ASSERT_TRUE(host->ApplySettings(jack, error)) << error;
  audioLog.Clear();
  devices.lastDriver->Deliver();
  devices.lastDriver->Deliver();
  EXPECT_THAT(audioLog.Calls(), testing::Each(testing::StartsWith("slice"))) << "played late";
  host.reset();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(SaidDropped(err), 3u) << err;
  EXPECT_THAT(err, testing::HasSubstr("incoming MIDI messages were dropped: no audio stream played them"));
}

// The audio moves from the thread that rendered it, whose input goes on calling inside its own cycle (as
// JACK's process thread does while its MIDI port stays), to a stream on a thread of its own. The two threads
// never use the store of the cycle's MIDI at once (the thread sanitizer's run looks), and every message sent
// across the move is either heard once or said to be dropped.
TEST_F(HostFixture, MidiFromTheThreadThatRenderedBeforeIsHeardOnceAcrossAMoveToAnotherThread)
{
  devices.drivers["jack"].openedFrames = 256;
  devices.drivers["pulse"].threaded = true;
  WriteAll(settings, "[audio]\ndriver=jack\n");
  testing::internal::CaptureStderr();
  Start(std::chrono::milliseconds(200), std::chrono::milliseconds(20));
  FakeMidiInput* midi = devices.lastMidiIn;
  ASSERT_NE(midi, nullptr);
  FakeAudioDriver* jack = devices.lastDriver;

  constexpr int kSent = 200;
  std::atomic<bool> rendered{false};
  std::thread processThread(
      [&]
      {
        jack->Deliver();
        jack->Deliver();
        rendered.store(true);
        // Its audio no longer renders; its input still runs at every cycle.
        for (int note = 0; note < kSent; ++note)
        {
          midi->Send(
              {0x90, static_cast<unsigned char>(note % 128), static_cast<unsigned char>(1 + note / 128)},
              note % 256);
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      });
  while (!rendered.load())
    std::this_thread::yield();
  iplug::AppSettings pulse = host->Settings();
  pulse.driver = "pulse";
  std::string error;
  EXPECT_TRUE(host->ApplySettings(pulse, error)) << error;
  processThread.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  host.reset();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::vector<std::string> heard = NotesHeard(audioLog);
  const std::set<std::string> distinct(heard.begin(), heard.end());
  EXPECT_EQ(distinct.size(), heard.size()) << "a note was heard twice";
  EXPECT_EQ(heard.size() + SaidDropped(err), static_cast<size_t>(kSent)) << err;
  // The sanitizer's reports went to the captured output.
  EXPECT_EQ(err.find("ThreadSanitizer"), std::string::npos) << err;
}
