#include "CycleMidi.h"

#include <algorithm>

namespace iplug
{

CycleMidi::CycleMidi(size_t capacity) : mMessages(capacity), mFrames(capacity) {}

bool CycleMidi::Hold(uint64_t nextPeriod)
{
  // Lost only to a thread that does not render, for the few instructions it takes to learn so: the next
  // buffer holds it again.
  if (!Claim()) return false;
  const std::thread::id self = std::this_thread::get_id();
  if (mHolder == std::thread::id()) mHolder = self;
  const bool held = mHolder == self;
  if (held) mPeriodStart = nextPeriod;
  Unclaim();
  return held;
}

size_t CycleMidi::Release()
{
  while (!Claim())
    std::this_thread::yield();
  const size_t unplayed = mCount - mHead;
  mHolder = std::thread::id();
  mHead = 0;
  mCount = 0;
  Unclaim();
  return unplayed;
}

CycleMidi::Kept CycleMidi::Push(int frame, uint8_t status, uint8_t data1, uint8_t data2)
{
  if (!Claim()) return Kept::kNotHolder;
  if (mHolder != std::this_thread::get_id())
  {
    Unclaim();
    return Kept::kNotHolder;
  }
  if (mCount == mMessages.size())
  {
    if (mHead == 0)
    {
      Unclaim();
      return Kept::kFull;
    }
    // What was taken is gone; the rest moves to the front.
    std::move(mMessages.begin() + static_cast<std::ptrdiff_t>(mHead),
              mMessages.begin() + static_cast<std::ptrdiff_t>(mCount), mMessages.begin());
    std::move(mFrames.begin() + static_cast<std::ptrdiff_t>(mHead),
              mFrames.begin() + static_cast<std::ptrdiff_t>(mCount), mFrames.begin());
    mCount -= mHead;
    mHead = 0;
  }
  uint64_t at = mPeriodStart + static_cast<uint64_t>(std::max(frame, 0));
  if (mCount > mHead) at = std::max(at, mFrames[mCount - 1]);
  MidiMessage& message = mMessages[mCount];
  message.mOffset = 0;
  message.mStatus = status;
  message.mData1 = data1;
  message.mData2 = data2;
  mFrames[mCount] = at;
  ++mCount;
  Unclaim();
  return Kept::kKept;
}

int CycleMidi::TakeSlice(uint64_t start, int nFrames, const MidiMessage*& messages)
{
  messages = mMessages.data();
  if (!Claim()) return 0;
  if (mHolder != std::this_thread::get_id())
  {
    Unclaim();
    return 0;
  }
  const uint64_t end = start + static_cast<uint64_t>(std::max(nFrames, 0));
  size_t due = mHead;
  for (; due < mCount && mFrames[due] < end; ++due)
    mMessages[due].mOffset = mFrames[due] < start ? 0 : static_cast<int32_t>(mFrames[due] - start);
  messages = mMessages.data() + mHead;
  const int n = static_cast<int>(due - mHead);
  mHead = due;
  if (mHead == mCount)
  {
    // The slice's messages stay where they are until the next Push.
    mHead = 0;
    mCount = 0;
  }
  Unclaim();
  return n;
}

} // namespace iplug
