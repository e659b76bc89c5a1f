// The audio side of a plug-in object and the base a plug-in class derives from: channel layout, sample rate,
// the per-block entry that wrappers call, MIDI queues, and the hand-over of work to the audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "IPlugQueue.h"
#include "IPluginBase.h"
#include "MidiMessage.h"

namespace iplug
{

// One host parameter change inside a block (VST3 automation), in normalised form.
struct HostParamChange
{
  int32_t paramIdx = 0;
  int32_t sampleOffset = 0;
  double normalizedValue = 0.0;
};

// What a wrapper delivers with one block besides the audio buffers. The arrays belong to the wrapper.
struct BlockEvents
{
  const HostParamChange* paramChanges = nullptr;
  int nParamChanges = 0;
  const MidiMessage* midi = nullptr;
  int nMidi = 0;
};

// A unit of work to run on the audio side: a plain function with a small payload, so queueing it never
// allocates. The function must not block, allocate or do I/O (it may run on the audio thread), and must not
// hand over further work with ExecuteOnAudioSide.
struct AudioTask
{
  void (*fn)(void* context, const AudioTask& task) = nullptr;
  void* context = nullptr;
  int32_t i0 = 0;
  int32_t i1 = 0;
  double d = 0.0;
};

// Base class of a plug-in: derive from IPlugProcessor, pass a PluginConfiguration, override RenderBlock,
// HandleMidiMessage, OnParamChange.
//
// Audio-side exclusivity: at most one thread at a time holds "the audio side" of an object. ProcessBlock
// holds it for the length of a block. Work from other threads (ExecuteOnAudioSide) is queued and run, in
// order, by the next block before anything else; while processing is not active the calling thread takes the
// audio side itself and runs the work at once. The audio thread never waits: in the rare case that another
// thread holds the audio side when a block starts, that block outputs silence, its work stays queued, and its
// host parameter changes and MIDI messages are kept for the next block (up to kHeldHostMidiSize messages).
class IPlugProcessor : public IPluginBase
{
public:
  static constexpr int kAudioTaskQueueSize = 1024;
  // Host MIDI messages kept from blocks that found the audio side held, until a block can hand them over.
  static constexpr int kHeldHostMidiSize = 1024;

  // [ui-thread] Also parses the channel layout "inputs-outputs" of the configuration.
  explicit IPlugProcessor(const PluginConfiguration& config);
  ~IPlugProcessor() override;

  // ---- Plug-in overrides ----
  // [audio-thread] Fills `outputs` (NOutChansConnected() channel buffers of nFrames doubles, channel-major;
  // a buffer pointer may be null) for one block. inputs is null for an instrument. Default: silence.
  virtual void RenderBlock(double** inputs, double** outputs, int nFrames);
  // [audio-thread] One short MIDI message of the current block, before RenderBlock.
  virtual void HandleMidiMessage(const MidiMessage& /*msg*/) {}
  // [audio-thread] One system-exclusive message of the current block, before RenderBlock.
  virtual void HandleSysEx(const SysExData& /*data*/) {}
  // [non-audio thread] After SetupProcessing changed the sample rate or the maximum block size; processing is
  // not running. A good place to size buffers so the audio thread need not allocate.
  virtual void OnReset() {}
  // [non-audio thread] Processing starts (true) or stops (false).
  virtual void OnActivate(bool /*active*/) {}

  // ---- Channel layout [any-thread] ----
  int NInChannels() const { return mNInChannels; }
  int NOutChannels() const { return mNOutChannels; }
  // [audio-thread] Output channels the wrapper passed to the current ProcessBlock.
  int NOutChansConnected() const { return mNOutChansConnected; }

  // ---- Driving by a wrapper ----
  // [non-audio thread, processing not active] Stores the sample rate and the largest block the host will
  // send, then OnReset().
  void SetupProcessing(double sampleRate, int maxBlockFrames);
  // [any-thread] The current sample rate (0 until set) and maximum block size.
  double GetSampleRate() const { return mSampleRate.load(std::memory_order_acquire); }
  int GetBlockSize() const { return mMaxBlockFrames.load(std::memory_order_acquire); }
  void SetSampleRate(double sampleRate) { mSampleRate.store(sampleRate, std::memory_order_release); }
  // [non-audio thread] Processing starts or stops. Stopping waits for a running block to end and then runs
  // every queued task on the calling thread. Calls OnActivate.
  void SetActive(bool active);
  bool IsActive() const { return mActive.load(std::memory_order_acquire); }
  // [audio-thread] One block: sets flush-to-zero and denormals-are-zero (restoring the caller's state after),
  // takes the audio side, runs queued tasks, announces host changes kept from held blocks and hands their
  // MIDI (at offset 0) to HandleMidiMessage, then queued device and editor MIDI, applies the host's parameter
  // changes (value, OnParamChange(i, kSourceHost, offset), deferral to the UI), hands events.midi to
  // HandleMidiMessage, then RenderBlock(nullptr, outputs, nFrames). Never blocks or allocates (the plug-in's
  // own RenderBlock aside). nFrames <= 0 still calls RenderBlock with 0 frames.
  void ProcessBlock(double** outputs, int nOutChans, int nFrames, const BlockEvents& events = {});

  // ---- Work for the audio side ----
  // [any-thread] On the thread running this object's block: runs the task now. Elsewhere: queues it for the
  // next block; while processing is not active, or when the queue is full, runs the queue and the task on the
  // calling thread once it can take the audio side. Tasks from non-audio threads keep their order. May wait
  // (never on the audio thread).
  void ExecuteOnAudioSide(const AudioTask& task);
  // [any-thread] Whether the calling thread is running this object's block right now.
  bool IsInAudioBlock() const;

  // ---- MIDI into the audio side ----
  // [device MIDI thread] Queues a message from a MIDI input device for the next block; false when dropped.
  bool EnqueueMidiFromDevice(const MidiMessage& msg);
  bool EnqueueSysExFromDevice(const SysExData& data);
  // [ui-thread] Queues a message from the editor for the next block; false when dropped.
  bool SendMidiMsgFromUI(const MidiMessage& msg) override;
  bool SendSysexMsgFromUI(const SysExData& data) override;

protected:
  // [non-audio thread] Takes the audio side for good: waits for a running block to end, runs the queued
  // tasks, and from then on every ProcessBlock outputs silence. A plug-in's destructor calls it before
  // releasing what its blocks use.
  void StopAudioSide();

private:
  bool TryTakeAudioSide();
  void ReleaseAudioSide();
  void TakeAudioSideWaiting();
  void RunQueuedTasks();
  void ProcessBlockHoldingAudioSide(double** outputs, int nOutChans, int nFrames, const BlockEvents& events);

  int mNInChannels = 0;
  int mNOutChannels = 2;
  int mNOutChansConnected = 0;
  std::atomic<double> mSampleRate{0.0};
  std::atomic<int> mMaxBlockFrames{0};
  std::atomic<bool> mActive{false};
  std::atomic<bool> mAudioSideTaken{false};
  std::atomic<bool> mStopped{false}; // StopAudioSide holds the audio side for good
  std::atomic<bool> mAnyHostChangePending{false};
  std::mutex mTaskProducerMutex; // serialises the non-audio producers; never taken by the audio thread
  IPlugQueue<AudioTask, kAudioTaskQueueSize> mTasks;
  IPlugQueue<MidiMessage, kMidiFromDeviceQueueSize> mMidiFromDevice;
  IPlugQueue<SysExData, kSysExFromDeviceQueueSize> mSysExFromDevice;
  IPlugQueue<MidiMessage, kMidiFromEditorQueueSize> mMidiFromEditor;
  IPlugQueue<SysExData, kSysExFromEditorQueueSize> mSysExFromEditor;
  // Written by a block that found the audio side held, read by the next block that holds it: never at once.
  IPlugQueue<MidiMessage, kHeldHostMidiSize> mHeldHostMidi;
  // Host parameter changes whose OnParamChange could not run because a block found the audio side taken.
  std::unique_ptr<std::atomic<bool>[]> mHostChangePending;
};

} // namespace iplug
