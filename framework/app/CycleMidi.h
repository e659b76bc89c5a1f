// MIDI that an input hands over inside the audio cycle, each message stamped with the frame it belongs at,
// kept in order until the slice that holds that frame is rendered.
#pragma once

#include "MidiMessage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace iplug
{

// Held by one thread at a time: the one that renders, to which an input running inside its cycle, before the
// audio, hands its messages. Every call claims the store for its length with one exchange and never waits
// for it; a thread that does not hold the store gets nothing in and nothing out.
class CycleMidi
{
public:
  enum class Kept
  {
    kKept,
    kFull,      // no room: the message is dropped
    kNotHolder, // the calling thread does not render: the message takes another road
  };

  // Room for `capacity` messages, made here. [ui-thread]
  explicit CycleMidi(size_t capacity);

  // At every device buffer, by the thread that renders it: holds the store from now on when nobody does, and
  // says whether this thread holds it; the period that follows this buffer starts at frame `nextPeriod` of
  // the rendered frames' count. [audio-thread] Never blocks.
  bool Hold(uint64_t nextPeriod);
  // Once no stream renders: the store is let go and emptied, and the number of messages it still held (never
  // played) is returned. Waits only for a call of another thread under way. [any-thread] Never the audio
  // thread.
  size_t Release();

  // Keeps one short message for frame `frame` of the period about to be rendered; a stamp before the last one
  // kept is moved up to it, so the order of arrival holds. [audio-thread] No allocation.
  Kept Push(int frame, uint8_t status, uint8_t data1, uint8_t data2);
  // The messages due before `start + nFrames`, at their offsets from `start` (those due earlier at 0); valid
  // until the next Push. Nothing for a thread that does not hold the store. [audio-thread]
  int TakeSlice(uint64_t start, int nFrames, const MidiMessage*& messages);

private:
  bool Claim() { return !mBusy.exchange(true, std::memory_order_acquire); }
  void Unclaim() { mBusy.store(false, std::memory_order_release); }

  std::atomic<bool> mBusy{false};
  // The fields below are touched only under a claim.
  std::thread::id mHolder;
  uint64_t mPeriodStart = 0;
  std::vector<MidiMessage> mMessages;
  std::vector<uint64_t> mFrames;
  size_t mHead = 0;
  size_t mCount = 0;
};

} // namespace iplug
