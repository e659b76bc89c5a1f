#include "CycleMidi.h"

#include <algorithm>

namespace iplug
{

CycleMidi::CycleMidi(size_t capacity) : mMessages(capacity), mFrames(capacity) {}

bool CycleMidi::Push(uint64_t frame, uint8_t status, uint8_t data1, uint8_t data2)
{
  if (mCount == mMessages.size())
  {
    if (mHead == 0) return false;
    // What was taken is gone; the rest moves to the front.
    std::move(mMessages.begin() + static_cast<std::ptrdiff_t>(mHead),
              mMessages.begin() + static_cast<std::ptrdiff_t>(mCount), mMessages.begin());
    std::move(mFrames.begin() + static_cast<std::ptrdiff_t>(mHead),
              mFrames.begin() + static_cast<std::ptrdiff_t>(mCount), mFrames.begin());
    mCount -= mHead;
    mHead = 0;
  }
  if (mCount > mHead) frame = std::max(frame, mFrames[mCount - 1]);
  MidiMessage& message = mMessages[mCount];
  message.mOffset = 0;
  message.mStatus = status;
  message.mData1 = data1;
  message.mData2 = data2;
  mFrames[mCount] = frame;
  ++mCount;
  return true;
}

int CycleMidi::TakeSlice(uint64_t start, int nFrames, const MidiMessage*& messages)
{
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
  return n;
}

} // namespace iplug
