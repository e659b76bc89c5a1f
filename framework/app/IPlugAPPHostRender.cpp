// The standalone host's audio side: MIDI from the inputs, handed over between threads or kept for its frame
// inside the cycle, and each device buffer rendered slice by slice.
#include "IPlugAPPHost.h"

#include <algorithm>
#include <thread>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace iplug
{

namespace
{

// Flush-to-zero and denormals-are-zero for the duration of one device buffer, restoring the caller's state.
class DenormalGuard
{
public:
#if defined(__SSE__)
  DenormalGuard() : mSaved(_mm_getcsr())
  {
    _mm_setcsr(mSaved | 0x8040u);
  }
  ~DenormalGuard()
  {
    _mm_setcsr(mSaved);
  }

private:
  unsigned mSaved;
#endif
};

} // namespace

void IPlugAPPHost::QueueMidi(const unsigned char* bytes, size_t size)
{
  if (mExiting.load(std::memory_order_acquire) || size == 0 || bytes[0] < 0x80) return;
  if (!mRendering.load(std::memory_order_acquire))
  {
    if (size <= (bytes[0] == 0xF0 ? static_cast<size_t>(kMaxSysExBytes) : 3))
      mMidiDroppedIdle.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (bytes[0] == 0xF0)
  {
    // A system-exclusive message longer than a record holds is dropped whole, never cut.
    if (size > static_cast<size_t>(kMaxSysExBytes)) return;
    SysExData data;
    data.mSize = static_cast<int32_t>(size);
    std::copy(bytes, bytes + size, data.mData);
    if (!mSysExFromInput.Push(data)) mMidiDropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (size > 3) return;
  AppMidiMessage msg;
  msg.status = bytes[0];
  msg.data1 = size > 1 ? bytes[1] : 0;
  msg.data2 = size > 2 ? bytes[2] : 0;
  if (!mMidiFromInput.Push(msg)) mMidiDropped.fetch_add(1, std::memory_order_relaxed);
}

bool IPlugAPPHost::KeepCycleMidi(const unsigned char* bytes, size_t size, int frame)
{
  if (mExiting.load(std::memory_order_acquire) || size == 0 || bytes[0] < 0x80 || size > 3) return true;
  const uint8_t data1 = size > 1 ? bytes[1] : 0;
  const uint8_t data2 = size > 2 ? bytes[2] : 0;
  switch (mCycleMidi.Push(frame, bytes[0], data1, data2))
  {
  case CycleMidi::Kept::kKept:
    return true;
  case CycleMidi::Kept::kFull:
    mMidiDropped.fetch_add(1, std::memory_order_relaxed);
    return true;
  case CycleMidi::Kept::kNotHolder:
    break;
  }
  return false;
}

void IPlugAPPHost::MidiInputCallback(void* user, const unsigned char* bytes, size_t size, int frame)
{
  auto* self = static_cast<IPlugAPPHost*>(user);
  // Only an input that runs inside the cycle, on the thread that renders it, hands its messages over
  // directly; system-exclusive messages take the queue, and play at the next slice.
  const bool timed = frame != kUntimedMidi && size > 0 && bytes[0] != 0xF0;
  if (!timed || !self->KeepCycleMidi(bytes, size, frame)) self->QueueMidi(bytes, size);
}

void IPlugAPPHost::DropWaitingMidi()
{
  size_t dropped = mCycleMidi.Release();
  AppMidiMessage msg;
  while (mMidiFromInput.Pop(msg))
    ++dropped;
  SysExData data;
  while (mSysExFromInput.Pop(data))
    ++dropped;
  if (dropped != 0) mMidiDroppedIdle.fetch_add(static_cast<unsigned>(dropped), std::memory_order_relaxed);
}

void IPlugAPPHost::ProcessDeviceBuffer(double** outputs, int nChannels, int nFrames)
{
  const int frames = std::max(nFrames, 0);
  // The period that follows starts after this buffer: an input in its cycle stamps its messages from there.
  mCycleMidi.Hold(mRenderedFrames + static_cast<uint64_t>(frames));
  if (mLastBufferDelivered.load(std::memory_order_acquire))
  {
    for (int ch = 0; ch < nChannels; ++ch)
      std::fill(outputs[ch], outputs[ch] + frames, 0.0);
    mRenderedFrames += static_cast<uint64_t>(frames);
    return;
  }
  {
    DenormalGuard guard;
    ProcessInSlices(*this, mPluginChannels, outputs, nChannels, frames, mScratch);
  }
  if (mEnding.load(std::memory_order_acquire))
  {
    // One last buffer, faded to silence so the stream stops without a click.
    for (int ch = 0; ch < nChannels; ++ch)
      for (int i = 0; i < frames; ++i)
        outputs[ch][i] *= 1.0 - static_cast<double>(i + 1) / frames;
    mLastBufferDelivered.store(true, std::memory_order_release);
  }
}

void IPlugAPPHost::BeforeSlice()
{
  AppMidiMessage msg;
  while (mMidiFromInput.Pop(msg))
    mPlugin->ProcessMidi(msg);
  SysExData data;
  while (mSysExFromInput.Pop(data))
    mPlugin->ProcessSysEx(data);
}

void IPlugAPPHost::RenderSlice(double** outputs, int, int nFrames)
{
  const MidiMessage* midi = nullptr;
  const int nMidi = mCycleMidi.TakeSlice(mRenderedFrames, nFrames, midi);
  mPlugin->ProcessSlice(outputs, nFrames, midi, nMidi);
  mRenderedFrames += static_cast<uint64_t>(std::max(nFrames, 0));
}

} // namespace iplug
