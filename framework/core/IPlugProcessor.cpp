#include "IPlugProcessor.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "DenormalGuard.h"

namespace iplug
{

namespace
{
// The object whose block the calling thread is running, so work asked for from inside a block runs at once.
thread_local const IPlugProcessor* tBlockOwner = nullptr;

void WriteSilence(double** outputs, int nOutChans, int nFrames)
{
  if (!outputs || nFrames <= 0) return;
  for (int ch = 0; ch < nOutChans; ++ch)
    if (outputs[ch]) std::memset(outputs[ch], 0, sizeof(double) * static_cast<size_t>(nFrames));
}
} // namespace

IPlugProcessor::IPlugProcessor(const PluginConfiguration& config) : IPluginBase(config)
{
  int nIn = 0;
  int nOut = 0;
  if (std::sscanf(GetChannelIOStr(), "%d-%d", &nIn, &nOut) == 2 && nIn >= 0 && nOut >= 0)
  {
    mNInChannels = nIn;
    mNOutChannels = nOut;
  }
  // A RenderBlock called before any ProcessBlock sees the declared layout.
  mNOutChansConnected = mNOutChannels;
  const int count = NParams() > 0 ? NParams() : 1;
  mHostChangePending = std::make_unique<std::atomic<bool>[]>(count);
  for (int i = 0; i < count; ++i)
    mHostChangePending[i].store(false, std::memory_order_relaxed);
}

IPlugProcessor::~IPlugProcessor()
{
  StopAudioSide();
}

void IPlugProcessor::RenderBlock(double** /*inputs*/, double** outputs, int nFrames)
{
  WriteSilence(outputs, NOutChansConnected(), nFrames);
}

void IPlugProcessor::SetupProcessing(double sampleRate, int maxBlockFrames)
{
  mSampleRate.store(sampleRate, std::memory_order_release);
  mMaxBlockFrames.store(maxBlockFrames > 0 ? maxBlockFrames : 0, std::memory_order_release);
  OnReset();
}

void IPlugProcessor::SetActive(bool active)
{
  {
    std::lock_guard<std::mutex> lock(mTaskProducerMutex);
    mActive.store(active, std::memory_order_release);
    if (!active && !mStopped.load(std::memory_order_acquire))
    {
      // Work queued for blocks that will not come now runs here, after a block still running has ended.
      TakeAudioSideWaiting();
      RunQueuedTasks();
      ReleaseAudioSide();
    }
  }
  OnActivate(active);
}

bool IPlugProcessor::IsInAudioBlock() const
{
  return tBlockOwner == this;
}

bool IPlugProcessor::TryTakeAudioSide()
{
  return !mAudioSideTaken.exchange(true, std::memory_order_acquire);
}

void IPlugProcessor::ReleaseAudioSide()
{
  mAudioSideTaken.store(false, std::memory_order_release);
}

void IPlugProcessor::TakeAudioSideWaiting()
{
  while (!TryTakeAudioSide())
    std::this_thread::yield();
}

void IPlugProcessor::RunQueuedTasks()
{
  AudioTask task;
  while (mTasks.Pop(task))
    task.fn(task.context, task);
}

void IPlugProcessor::StopAudioSide()
{
  std::lock_guard<std::mutex> lock(mTaskProducerMutex);
  if (mStopped.load(std::memory_order_acquire)) return;
  mActive.store(false, std::memory_order_release);
  TakeAudioSideWaiting();
  RunQueuedTasks();
  mStopped.store(true, std::memory_order_release);
}

void IPlugProcessor::ExecuteOnAudioSide(const AudioTask& task)
{
  if (!task.fn) return;
  if (IsInAudioBlock())
  {
    task.fn(task.context, task);
    return;
  }
  std::lock_guard<std::mutex> lock(mTaskProducerMutex);
  if (mStopped.load(std::memory_order_acquire))
  {
    // This thread already holds the audio side for good (destruction): nothing else can run a block.
    RunQueuedTasks();
    task.fn(task.context, task);
    return;
  }
  if (!mActive.load(std::memory_order_acquire))
  {
    TakeAudioSideWaiting();
    RunQueuedTasks();
    task.fn(task.context, task);
    ReleaseAudioSide();
    return;
  }
  while (!mTasks.Push(task))
  {
    // A full queue means no block has run for a long while: run the queue here while the audio side is free,
    // rather than drop work whose order matters.
    if (TryTakeAudioSide())
    {
      RunQueuedTasks();
      ReleaseAudioSide();
    }
    else
      std::this_thread::yield();
  }
}

void IPlugProcessor::ProcessBlock(double** outputs, int nOutChans, int nFrames, const BlockEvents& events)
{
  ScopedDenormalFlush flush;
  if (nOutChans < 0) nOutChans = 0;
  if (!TryTakeAudioSide())
  {
    // Another thread is running queued work (processing was reported stopped, or the object is going away).
    // The audio thread does not wait: this block is silent; host values and notes are kept and handed over at
    // the start of the next block, the values first, the notes at its first frame.
    WriteSilence(outputs, nOutChans, nFrames);
    for (int i = 0; i < events.nMidi; ++i)
    {
      MidiMessage kept = events.midi[i];
      kept.mOffset = 0;
      if (!mHeldHostMidi.Push(kept)) break;
    }
    for (int i = 0; i < events.nParamChanges; ++i)
    {
      const HostParamChange& change = events.paramChanges[i];
      if (IParam* param = GetParam(change.paramIdx))
      {
        param->SetNormalized(change.normalizedValue);
        mHostChangePending[change.paramIdx].store(true, std::memory_order_release);
        mAnyHostChangePending.store(true, std::memory_order_release);
      }
    }
    return;
  }
  const IPlugProcessor* previousOwner = tBlockOwner;
  tBlockOwner = this;
  ProcessBlockHoldingAudioSide(outputs, nOutChans, nFrames, events);
  tBlockOwner = previousOwner;
  ReleaseAudioSide();
}

void IPlugProcessor::ProcessBlockHoldingAudioSide(double** outputs, int nOutChans, int nFrames,
                                                  const BlockEvents& events)
{
  mNOutChansConnected = nOutChans;
  RunQueuedTasks();

  if (mAnyHostChangePending.exchange(false, std::memory_order_acq_rel))
    for (int i = 0; i < NParams(); ++i)
      if (mHostChangePending[i].exchange(false, std::memory_order_acq_rel))
      {
        OnParamChange(i, kSourceHost, 0);
        QueueParamChangeToUIFromAudio(i, kSourceHost);
      }

  MidiMessage msg;
  while (mHeldHostMidi.Pop(msg))
    HandleMidiMessage(msg);

  SysExData sysex;
  while (mSysExFromDevice.Pop(sysex))
    HandleSysEx(sysex);
  while (mSysExFromEditor.Pop(sysex))
    HandleSysEx(sysex);
  while (mMidiFromDevice.Pop(msg))
    HandleMidiMessage(msg);
  while (mMidiFromEditor.Pop(msg))
    HandleMidiMessage(msg);

  for (int i = 0; i < events.nParamChanges; ++i)
  {
    const HostParamChange& change = events.paramChanges[i];
    IParam* param = GetParam(change.paramIdx);
    if (!param) continue;
    param->SetNormalized(change.normalizedValue);
    OnParamChange(change.paramIdx, kSourceHost, change.sampleOffset);
    QueueParamChangeToUIFromAudio(change.paramIdx, kSourceHost);
  }
  for (int i = 0; i < events.nMidi; ++i)
    HandleMidiMessage(events.midi[i]);

  RenderBlock(nullptr, outputs, nFrames > 0 ? nFrames : 0);
}

bool IPlugProcessor::EnqueueMidiFromDevice(const MidiMessage& msg)
{
  return mMidiFromDevice.Push(msg);
}

bool IPlugProcessor::EnqueueSysExFromDevice(const SysExData& data)
{
  return mSysExFromDevice.Push(data);
}

bool IPlugProcessor::SendMidiMsgFromUI(const MidiMessage& msg)
{
  return mMidiFromEditor.Push(msg);
}

bool IPlugProcessor::SendSysexMsgFromUI(const SysExData& data)
{
  return mSysExFromEditor.Push(data);
}

} // namespace iplug
