#include "IPlugVST3.h"

#include "Vst3EditorView.h"
#include "Vst3Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace iplug
{

using namespace vst3;

namespace
{

// A stream that never ends must not make a restore collect without bound.
constexpr size_t kMaxStateBytes = 16u << 20;
constexpr int32 kStateReadBlock = 128;

// MIDI channel of the controller, aftertouch and pitch-bend parameters, and their MIDI bus.
constexpr int16 kMidiMapChannel = 0;

int32_t OffsetOf(const HostParamChange& change)
{
  return change.sampleOffset;
}

int32_t OffsetOf(const MidiMessage& msg)
{
  return msg.mOffset;
}

// Stable bottom-up merge sort by sample offset through a scratch array of at least n items: the order within
// one offset stays the host's, and a block with many points costs n log n without allocating
// (std::stable_sort may allocate its buffer).
template <class T> void SortByOffset(T* items, T* scratch, int n)
{
  auto earlier = [](const T& a, const T& b) { return OffsetOf(a) < OffsetOf(b); };
  if (std::is_sorted(items, items + n, earlier)) return;
  T* from = items;
  T* to = scratch;
  for (int width = 1; width < n; width *= 2)
  {
    for (int lo = 0; lo < n; lo += 2 * width)
    {
      const int mid = std::min(lo + width, n);
      const int hi = std::min(lo + 2 * width, n);
      // std::merge takes the first range's item of two equal ones: stable.
      std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, earlier);
    }
    std::swap(from, to);
  }
  if (from != items) std::copy(from, from + n, items);
}

// Which points of the block's queues a fixed room can hold. When all points fit, every one is taken;
// otherwise each queue gets a share of the room in proportion to its points, at least one, and takes that
// many evenly spread points, always ending with its last, so every parameter ends the block at the value the
// host gave it last. The shares never add up to more than the room.
class PointBudget
{
public:
  void Count(int32 points)
  {
    if (points <= 0) return;
    mPoints += points;
    ++mQueues;
  }
  // How many of a queue's n points to take.
  int32 Share(int32 n, int32 room) const
  {
    if (n <= 0) return 0;
    if (mPoints <= room) return n;
    const int64_t spare = std::max<int64_t>(0, static_cast<int64_t>(room) - mQueues);
    return static_cast<int32>(std::max<int64_t>(1, spare * n / mPoints));
  }
  // Index of the k-th of `take` points out of n: strictly increasing in k, the last one n - 1.
  static int32 PointIndex(int32 k, int32 take, int32 n)
  {
    return static_cast<int32>((static_cast<int64_t>(k) + 1) * n / take) - 1;
  }

private:
  int64_t mPoints = 0;
  int64_t mQueues = 0;
};

// Host velocity 0..1 as a MIDI byte: clamped first (NaN counts as 0), then times 127, truncated.
uint8_t VelocityByte(float velocity)
{
  // fmax drops a NaN in favour of the other argument.
  const double v = std::fmin(std::fmax(static_cast<double>(velocity), 0.0), 1.0);
  return static_cast<uint8_t>(v * 127.0);
}

std::string MidiMapParamName(int controller)
{
  if (controller == kAfterTouch) return "Aftertouch";
  if (controller == kPitchBend) return "Pitch Bend";
  return "CC " + std::to_string(controller);
}

} // namespace

IPlugVST3::IPlugVST3(std::unique_ptr<IPlugProcessor> plugin) : mPlugin(std::move(plugin))
{
  mPlugin->SetAPI(this);
  mParamChanges.resize(kMaxParamChangesPerBlock);
  mParamScratch.resize(kMaxParamChangesPerBlock);
  mMidi.resize(kMaxNotesPerBlock + kMaxMidiMapPointsPerBlock);
  mMidiScratch.resize(mMidi.size());
  // Pitch bend rests in the middle.
  mMidiMapValues[kPitchBend].store(0.5);
}

IPlugVST3::~IPlugVST3()
{
  // Hosts may release the last reference while processing is active; stop it before the plug-in goes.
  if (mPlugin->IsActive()) mPlugin->SetActive(false);
  mPlugin->SetAPI(nullptr);
  mPlugin.reset();
  if (mComponentHandler) mComponentHandler->release();
  if (mHostContext) mHostContext->release();
}

// ---- FUnknown ----

tresult IPlugVST3::queryInterface(const TUID iid, void** obj)
{
  if (obj == nullptr) return kInvalidArgument;
  void* found = nullptr;
  if (IidEquals(iid, FUnknown::iid) || IidEquals(iid, vst3::IPluginBase::iid) ||
      IidEquals(iid, IComponent::iid))
    found = static_cast<IComponent*>(this);
  else if (IidEquals(iid, IAudioProcessor::iid))
    found = static_cast<IAudioProcessor*>(this);
  else if (IidEquals(iid, IEditController::iid))
    found = static_cast<IEditController*>(this);
  else if (IidEquals(iid, IUnitInfo::iid))
    found = static_cast<IUnitInfo*>(this);
  else if (IidEquals(iid, IMidiMapping::iid))
    found = static_cast<IMidiMapping*>(this);
  else if (IidEquals(iid, IProcessContextRequirements::iid))
    found = static_cast<IProcessContextRequirements*>(this);
  *obj = found;
  if (found == nullptr) return kNoInterface;
  addRef();
  return kResultOk;
}

uint32 IPlugVST3::addRef()
{
  return ++mRefs;
}

uint32 IPlugVST3::release()
{
  const uint32 left = --mRefs;
  if (left == 0) delete this;
  return left;
}

// ---- IPluginBase ----

tresult IPlugVST3::initialize(FUnknown* context)
{
  // The same object is the component and the controller: a host may initialise it once per role.
  if (mInitialized) return kResultOk;
  mInitialized = true;
  if (context)
  {
    context->addRef();
    mHostContext = context;
  }
  mPlugin->SetUIThread();
  mPlugin->OnParamReset(kSourceReset);
  return kResultOk;
}

tresult IPlugVST3::terminate()
{
  mInitialized = false;
  if (mPlugin->IsActive()) mPlugin->SetActive(false);
  if (mComponentHandler)
  {
    mComponentHandler->release();
    mComponentHandler = nullptr;
  }
  if (mHostContext)
  {
    mHostContext->release();
    mHostContext = nullptr;
  }
  return kResultOk;
}

// ---- IComponent ----

tresult IPlugVST3::getControllerClassId(TUID classId)
{
  // No separate controller class: hosts ask this object for IEditController.
  if (classId) std::memset(classId, 0, 16);
  return kResultFalse;
}

tresult IPlugVST3::setIoMode(IoMode)
{
  return kResultOk;
}

int32 IPlugVST3::getBusCount(MediaType type, BusDirection dir)
{
  if (type == kAudio)
    return dir == kOutput ? (mPlugin->NOutChannels() > 0 ? 1 : 0) : (mPlugin->NInChannels() > 0 ? 1 : 0);
  if (type == kEvent) return dir == kInput && mPlugin->DoesMIDIIn() ? 1 : 0;
  return 0;
}

tresult IPlugVST3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
  if (index < 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
  std::memset(&bus, 0, sizeof(bus));
  bus.mediaType = type;
  bus.direction = dir;
  bus.busType = kMain;
  bus.flags = BusInfo::kDefaultActive;
  if (type == kAudio)
  {
    bus.channelCount = dir == kOutput ? mPlugin->NOutChannels() : mPlugin->NInChannels();
    CopyToChar16(bus.name, 128, dir == kOutput ? "Output" : "Input");
  }
  else
  {
    bus.channelCount = 16;
    CopyToChar16(bus.name, 128, "MIDI Input");
  }
  return kResultOk;
}

tresult IPlugVST3::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
  return kNotImplemented;
}

tresult IPlugVST3::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
  if (index < 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
  if (type == kAudio)
    mAudioOutActive = state != 0;
  else
    mEventInActive = state != 0;
  return kResultOk;
}

tresult IPlugVST3::setActive(TBool state)
{
  const bool active = state != 0;
  if (active && mMaxBlockFrames <= 0)
  {
    // A host that activates without a processing setup still gets a working object.
    mMaxBlockFrames = 1024;
    if (mPlugin->GetSampleRate() <= 0.0) mPlugin->SetupProcessing(44100.0, mMaxBlockFrames);
    EnsureScratch(mMaxBlockFrames);
  }
  if (active != mPlugin->IsActive()) mPlugin->SetActive(active);
  if (!active) mProcessing = false;
  return kResultOk;
}

tresult IPlugVST3::GetComponentState(IBStream* state)
{
  if (state == nullptr) return kInvalidArgument;
  StateChunk chunk;
  if (!mPlugin->SerializeState(chunk)) return kResultFalse;
  const int32 bypass = mBypassed ? 1 : 0;
  chunk.PutInt32(bypass);
  // A host stream that takes fewer bytes than offered holds a broken state: say so.
  int32 written = 0;
  const tresult result = state->write(const_cast<uint8_t*>(chunk.Data()), chunk.Size(), &written);
  if (result != kResultOk || written != chunk.Size()) return kResultFalse;
  return kResultOk;
}

tresult IPlugVST3::SetComponentState(IBStream* state)
{
  if (state == nullptr) return kInvalidArgument;
  StateChunk chunk;
  uint8_t block[kStateReadBlock];
  for (;;)
  {
    int32 got = 0;
    if (state->read(block, kStateReadBlock, &got) != kResultOk || got <= 0) break;
    chunk.PutBytes(block, std::min(got, kStateReadBlock));
    if (static_cast<size_t>(chunk.Size()) > kMaxStateBytes) return kResultFalse;
  }
  const int pos = mPlugin->UnserializeState(chunk, 0);
  // The bypass flag follows the parameter chunk in the bytes already collected, wherever the host stream
  // started; seeking the host stream to an absolute position would misread streams that do not start at 0.
  int32_t flag = 0;
  const bool complete = pos >= 0 && chunk.GetInt32(flag, pos) >= 0;
  // A rejected state has still changed values (those read stay in force, and the one being read when the
  // bytes ran out took the constrained 0.0): the editor and the host's view of every parameter are out of
  // date either way, whatever the host does next.
  mPlugin->OnStateRestored();
  InformHostOfParamValuesChanged();
  return complete ? kResultOk : kResultFalse;
}

// ---- IAudioProcessor ----

tresult IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                      int32 numOuts)
{
  if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
    return kInvalidArgument;
  const int wantIns = getBusCount(kAudio, kInput);
  const int wantOuts = getBusCount(kAudio, kOutput);
  if (numIns != wantIns || numOuts != wantOuts) return kResultFalse;
  if (numOuts == 1 && outputs[0] != SpeakerArr::kStereo) return kResultFalse;
  return kResultTrue;
}

tresult IPlugVST3::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
  if (index < 0 || index >= getBusCount(kAudio, dir)) return kInvalidArgument;
  arr = SpeakerArr::kStereo;
  return kResultOk;
}

tresult IPlugVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

uint32 IPlugVST3::getLatencySamples()
{
  return static_cast<uint32>(std::max(0, mPlugin->GetLatency()));
}

tresult IPlugVST3::setupProcessing(ProcessSetup& setup)
{
  if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64) return kResultFalse;
  if (!(setup.sampleRate > 0.0) || !std::isfinite(setup.sampleRate) || setup.maxSamplesPerBlock <= 0)
    return kInvalidArgument;
  if (mPlugin->IsActive()) return kResultFalse;
  mSampleSize = setup.symbolicSampleSize;
  mMaxBlockFrames = setup.maxSamplesPerBlock;
  mPlugin->SetupProcessing(setup.sampleRate, setup.maxSamplesPerBlock);
  EnsureScratch(setup.maxSamplesPerBlock);
  return kResultOk;
}

tresult IPlugVST3::setProcessing(TBool state)
{
  mProcessing = state != 0;
  return kResultOk;
}

uint32 IPlugVST3::getTailSamples()
{
  // The ring and resonance sections keep ringing after the last note.
  return kInfiniteTail;
}

void IPlugVST3::EnsureScratch(int frames)
{
  if (frames <= mScratchFrames) return;
  mScratch.assign(static_cast<size_t>(frames) * 2, 0.0);
  mScratchFrames = frames;
}

void IPlugVST3::CollectBlockEvents(ProcessData& data)
{
  mNumParamChanges = 0;
  mNumMidi = 0;
  const int lastFrame = std::max(0, data.numSamples - 1);
  auto clampOffset = [lastFrame](int32 offset) { return std::clamp<int32>(offset, 0, lastFrame); };
  auto addMidi = [this](int32 offset, uint8_t status, uint8_t d1, uint8_t d2) {
    mMidi[static_cast<size_t>(mNumMidi++)] = MidiMessage{offset, status, d1, d2};
  };

  // Notes first: they have room of their own, which controller points can never take.
  if (IEventList* events = data.inputEvents; events != nullptr && mEventInActive)
  {
    const int32 n = events->getEventCount();
    for (int32 i = 0; i < n && mNumMidi < kMaxNotesPerBlock; ++i)
    {
      Event e{};
      if (events->getEvent(i, e) != kResultOk) continue;
      // A negative offset from a careless host plays at the block's start.
      const int32 offset = std::max(0, e.sampleOffset);
      if (e.type == Event::kNoteOnEvent)
      {
        if (e.noteOn.pitch < 0 || e.noteOn.pitch > 127) continue;
        addMidi(offset, static_cast<uint8_t>(0x90 | (e.noteOn.channel & 0x0F)),
                static_cast<uint8_t>(e.noteOn.pitch), VelocityByte(e.noteOn.velocity));
      }
      else if (e.type == Event::kNoteOffEvent)
      {
        if (e.noteOff.pitch < 0 || e.noteOff.pitch > 127) continue;
        addMidi(offset, static_cast<uint8_t>(0x80 | (e.noteOff.channel & 0x0F)),
                static_cast<uint8_t>(e.noteOff.pitch), VelocityByte(e.noteOff.velocity));
      }
    }
  }

  IParameterChanges* changes = data.inputParameterChanges;
  const int32 nQueues = changes ? changes->getParameterCount() : 0;
  PointBudget paramBudget;
  PointBudget midiMapBudget;
  for (int32 q = 0; q < nQueues; ++q)
  {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (queue == nullptr) continue;
    const ParamID id = queue->getParameterId();
    if (id < static_cast<ParamID>(mPlugin->NParams()))
      paramBudget.Count(queue->getPointCount());
    else if (IsMidiMapParam(id))
      midiMapBudget.Count(queue->getPointCount());
  }

  for (int32 q = 0; q < nQueues; ++q)
  {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (queue == nullptr) continue;
    const ParamID id = queue->getParameterId();
    const bool isParam = id < static_cast<ParamID>(mPlugin->NParams());
    if (!isParam && !IsMidiMapParam(id)) continue;
    const int32 nPoints = queue->getPointCount();
    const int32 take = isParam ? paramBudget.Share(nPoints, kMaxParamChangesPerBlock)
                               : midiMapBudget.Share(nPoints, kMaxMidiMapPointsPerBlock);
    for (int32 k = 0; k < take; ++k)
    {
      int32 offset = 0;
      ParamValue value = 0.0;
      if (queue->getPoint(PointBudget::PointIndex(k, take, nPoints), offset, value) != kResultOk) continue;
      offset = clampOffset(offset);
      if (isParam)
      {
        // Only a host with more queues than the room has parameters can reach this bound.
        if (mNumParamChanges < kMaxParamChangesPerBlock)
          mParamChanges[static_cast<size_t>(mNumParamChanges++)] = {static_cast<int32_t>(id), offset, value};
        continue;
      }
      if (mNumMidi >= static_cast<int>(mMidi.size())) continue;
      const int controller = static_cast<int>(id - kMidiMapParamBase);
      const double v = std::isnan(value) ? 0.0 : std::fmin(std::fmax(value, 0.0), 1.0);
      mMidiMapValues[controller].store(v, std::memory_order_relaxed);
      if (controller == kPitchBend)
      {
        const int bend = static_cast<int>(std::lround(v * 16383.0));
        addMidi(offset, 0xE0 | kMidiMapChannel, static_cast<uint8_t>(bend & 0x7F),
                static_cast<uint8_t>((bend >> 7) & 0x7F));
      }
      else if (controller == kAfterTouch)
        addMidi(offset, 0xD0 | kMidiMapChannel, static_cast<uint8_t>(v * 127.0), 0);
      else
        addMidi(offset, 0xB0 | kMidiMapChannel, static_cast<uint8_t>(controller),
                static_cast<uint8_t>(v * 127.0));
    }
  }

  SortByOffset(mParamChanges.data(), mParamScratch.data(), mNumParamChanges);
  SortByOffset(mMidi.data(), mMidiScratch.data(), mNumMidi);
}

void IPlugVST3::RenderSlices(AudioBusBuffers& bus, int nChans, int nFrames, bool is64)
{
  // 64-bit buffers are rendered in place (the plug-in grows its own buffer for an overlong block); 32-bit
  // ones through the double scratch buffers, in slices no longer than those. Each event goes to the slice
  // holding its offset (events at or past the block's end to the last slice), with the offset made
  // slice-relative.
  const int maxSlice = is64 ? nFrames : mScratchFrames;
  int paramIdx = 0;
  int midiIdx = 0;
  int start = 0;
  while (start < nFrames)
  {
    const int len = std::min(maxSlice, nFrames - start);
    const int end = start + len;
    const bool last = end >= nFrames;
    int paramEnd = paramIdx;
    while (paramEnd < mNumParamChanges &&
           (last || mParamChanges[static_cast<size_t>(paramEnd)].sampleOffset < end))
      mParamChanges[static_cast<size_t>(paramEnd++)].sampleOffset -= start;
    int midiEnd = midiIdx;
    while (midiEnd < mNumMidi && (last || mMidi[static_cast<size_t>(midiEnd)].mOffset < end))
      mMidi[static_cast<size_t>(midiEnd++)].mOffset -= start;
    const BlockEvents events{mParamChanges.data() + paramIdx, paramEnd - paramIdx, mMidi.data() + midiIdx,
                             midiEnd - midiIdx};

    double* outs[2] = {nullptr, nullptr};
    for (int ch = 0; ch < nChans; ++ch)
    {
      if (is64)
        outs[ch] = bus.channelBuffers64[ch] ? bus.channelBuffers64[ch] + start : nullptr;
      else
        outs[ch] = mScratch.data() + static_cast<size_t>(ch) * static_cast<size_t>(mScratchFrames);
    }
    mPlugin->ProcessBlock(outs, nChans, len, events);
    if (!is64)
    {
      for (int ch = 0; ch < nChans; ++ch)
      {
        float* out = bus.channelBuffers32[ch];
        if (out == nullptr) continue;
        for (int i = 0; i < len; ++i)
          out[start + i] = static_cast<float>(outs[ch][i]);
      }
    }
    paramIdx = paramEnd;
    midiIdx = midiEnd;
    start = end;
  }
}

tresult IPlugVST3::process(ProcessData& data)
{
  if (data.numSamples < 0) return kInvalidArgument;
  if (data.symbolicSampleSize != kSample32 && data.symbolicSampleSize != kSample64) return kInvalidArgument;
  CollectBlockEvents(data);

  const int nFrames = data.numSamples;
  AudioBusBuffers* bus = data.numOutputs > 0 && mAudioOutActive ? data.outputs : nullptr;
  const int nChans = bus ? std::min(2, std::max(0, bus->numChannels)) : 0;
  const bool is64 = data.symbolicSampleSize == kSample64;
  const bool hasBuffers = bus != nullptr && nChans > 0 &&
                          (is64 ? bus->channelBuffers64 != nullptr : bus->channelBuffers32 != nullptr);

  if (nFrames == 0 || !hasBuffers || (!is64 && mScratchFrames <= 0))
  {
    // A flush (or a host that skipped the processing setup): parameter changes and notes still reach the
    // plug-in; no audio is rendered.
    double* none[2] = {nullptr, nullptr};
    const BlockEvents events{mParamChanges.data(), mNumParamChanges, mMidi.data(), mNumMidi};
    mPlugin->ProcessBlock(none, 2, 0, events);
    if (hasBuffers && nFrames > 0)
      for (int ch = 0; ch < nChans; ++ch)
        if (bus->channelBuffers32[ch])
          std::memset(bus->channelBuffers32[ch], 0, sizeof(float) * static_cast<size_t>(nFrames));
    return kResultOk;
  }

  bus->silenceFlags = 0;
  RenderSlices(*bus, nChans, nFrames, is64);
  return kResultOk;
}

// ---- IEditController ----

tresult IPlugVST3::setComponentState(IBStream*)
{
  // The values already live in the shared parameter objects; what hosts need is to be told to read them.
  // Hosts fill their view of each parameter from its declared default and read the real values only when
  // told, and this call comes right after they have listed the parameters, at insertion and on every load.
  // The stream is not read: after a state the component rejected, the values it left in force are still the
  // ones to show, so this side succeeds whatever the stream holds.
  InformHostOfParamValuesChanged();
  return kResultOk;
}

tresult IPlugVST3::SetControllerState(IBStream*)
{
  return kResultOk;
}

tresult IPlugVST3::GetControllerState(IBStream* state)
{
  return state ? kResultOk : kInvalidArgument;
}

int32 IPlugVST3::getParameterCount()
{
  return mPlugin->NParams() + (mPlugin->DoesMIDIIn() ? kNumMidiMapParams : 0);
}

IParam* IPlugVST3::PluginParam(ParamID id) const
{
  if (id >= static_cast<ParamID>(mPlugin->NParams())) return nullptr;
  return mPlugin->GetParam(static_cast<int>(id));
}

tresult IPlugVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
  if (paramIndex < 0 || paramIndex >= getParameterCount()) return kInvalidArgument;
  std::memset(&info, 0, sizeof(info));
  if (paramIndex < mPlugin->NParams())
  {
    const IParam* param = mPlugin->GetParam(paramIndex);
    info.id = static_cast<ParamID>(paramIndex);
    CopyToChar16(info.title, 128, param->GetName());
    CopyToChar16(info.shortTitle, 128, param->GetName());
    CopyToChar16(info.units, 128, param->GetLabel());
    info.stepCount = param->GetStepped() && param->GetStep() > 0.0
                         ? static_cast<int32>(std::lround(param->GetRange() / param->GetStep()))
                         : 0;
    info.defaultNormalizedValue = param->GetDefault(true);
    info.unitId = mPlugin->GetParamUnitID(paramIndex);
    info.flags = param->GetCanAutomate() ? ParameterInfo::kCanAutomate : ParameterInfo::kNoFlags;
    if (param->Type() == IParam::kTypeEnum) info.flags |= ParameterInfo::kIsList;
    return kResultOk;
  }
  const int controller = paramIndex - mPlugin->NParams();
  info.id = kMidiMapParamBase + static_cast<ParamID>(controller);
  const std::string name = MidiMapParamName(controller);
  CopyToChar16(info.title, 128, name.c_str());
  CopyToChar16(info.shortTitle, 128, name.c_str());
  info.stepCount = 0;
  info.defaultNormalizedValue = controller == kPitchBend ? 0.5 : 0.0;
  info.unitId = kRootUnitId;
  info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsHidden;
  return kResultOk;
}

tresult IPlugVST3::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
  if (string == nullptr) return kInvalidArgument;
  if (const IParam* param = PluginParam(id))
  {
    const std::string text = param->GetDisplay(param->FromNormalized(valueNormalized));
    CopyToChar16(string, 128, text.c_str());
    return kResultOk;
  }
  if (IsMidiMapParam(id))
  {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", valueNormalized);
    CopyToChar16(string, 128, text);
    return kResultOk;
  }
  return kInvalidArgument;
}

tresult IPlugVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
  if (string == nullptr) return kInvalidArgument;
  const std::string text = ToUtf8(string, 128);
  const IParam* param = PluginParam(id);
  if (param == nullptr && !IsMidiMapParam(id)) return kInvalidArgument;
  if (param)
  {
    for (int i = 0; i < param->NDisplayTexts(); ++i)
    {
      double value = 0.0;
      const char* item = param->GetDisplayTextAtIdx(i, &value);
      if (item && text == item)
      {
        valueNormalized = param->ToNormalized(value);
        return kResultOk;
      }
    }
  }
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || std::isnan(number)) return kResultFalse;
  valueNormalized = param ? param->ToNormalized(number) : std::fmin(std::fmax(number, 0.0), 1.0);
  return kResultOk;
}

ParamValue IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
  if (const IParam* param = PluginParam(id)) return param->FromNormalized(valueNormalized);
  return valueNormalized;
}

ParamValue IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
  if (const IParam* param = PluginParam(id)) return param->ToNormalized(plainValue);
  return plainValue;
}

ParamValue IPlugVST3::getParamNormalized(ParamID id)
{
  if (const IParam* param = PluginParam(id)) return param->GetNormalized();
  if (IsMidiMapParam(id)) return mMidiMapValues[id - kMidiMapParamBase].load(std::memory_order_relaxed);
  return 0.0;
}

tresult IPlugVST3::setParamNormalized(ParamID id, ParamValue value)
{
  if (IParam* param = PluginParam(id))
  {
    // The controller side only takes the value and shows it; the sound follows the processor's own changes.
    param->SetNormalized(value);
    mPlugin->DeferParamChangeToUI(static_cast<int>(id), kSourceHost);
    return kResultOk;
  }
  if (IsMidiMapParam(id))
  {
    mMidiMapValues[id - kMidiMapParamBase].store(std::fmin(std::fmax(value, 0.0), 1.0),
                                                 std::memory_order_relaxed);
    return kResultOk;
  }
  return kInvalidArgument;
}

tresult IPlugVST3::setComponentHandler(IComponentHandler* handler)
{
  if (handler == mComponentHandler) return kResultOk;
  if (handler) handler->addRef();
  if (mComponentHandler) mComponentHandler->release();
  mComponentHandler = handler;
  // The instance already holds the values of its first preset, not the declared defaults a host starts from.
  if (handler) InformHostOfParamValuesChanged();
  return kResultOk;
}

IPlugView* IPlugVST3::createView(FIDString name)
{
  if (name == nullptr || std::strcmp(name, "editor") != 0 || !mPlugin->HasEditorFunctions()) return nullptr;
  // The view's timer runs on the UI thread: a restart asked for on another thread is delivered there.
  return new Vst3EditorView(*mPlugin, static_cast<IEditController*>(this), [this] { DeliverHostRestart(); });
}

// ---- IUnitInfo ----

int32 IPlugVST3::getUnitCount()
{
  return 1 + mPlugin->NParamGroups();
}

tresult IPlugVST3::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
  if (unitIndex < 0 || unitIndex >= getUnitCount()) return kInvalidArgument;
  std::memset(&info, 0, sizeof(info));
  info.programListId = kNoProgramListId;
  if (unitIndex == 0)
  {
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    CopyToChar16(info.name, 128, "Root");
    return kResultOk;
  }
  info.id = unitIndex;
  info.parentUnitId = kRootUnitId;
  CopyToChar16(info.name, 128, mPlugin->GetParamGroupName(unitIndex - 1));
  return kResultOk;
}

tresult IPlugVST3::selectUnit(UnitID unitId)
{
  if (unitId < 0 || unitId >= getUnitCount()) return kInvalidArgument;
  mSelectedUnit = unitId;
  return kResultOk;
}

tresult IPlugVST3::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId)
{
  unitId = kRootUnitId;
  return kResultOk;
}

// ---- IMidiMapping ----

tresult IPlugVST3::getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                               ParamID& id)
{
  if (!mPlugin->DoesMIDIIn() || busIndex != 0 || channel != kMidiMapChannel || midiControllerNumber < 0 ||
      midiControllerNumber >= kNumMidiMapParams)
    return kResultFalse;
  id = kMidiMapParamBase + static_cast<ParamID>(midiControllerNumber);
  return kResultTrue;
}

// ---- IPlugAPIBase ----

void IPlugVST3::NotifyHostOfParamValue(int paramIdx, double normalizedValue)
{
  if (mComponentHandler && paramIdx >= 0)
    mComponentHandler->performEdit(static_cast<ParamID>(paramIdx), normalizedValue);
}

void IPlugVST3::BeginInformHostOfParamChange(int paramIdx)
{
  if (mComponentHandler && paramIdx >= 0) mComponentHandler->beginEdit(static_cast<ParamID>(paramIdx));
}

void IPlugVST3::EndInformHostOfParamChange(int paramIdx)
{
  if (mComponentHandler && paramIdx >= 0) mComponentHandler->endEdit(static_cast<ParamID>(paramIdx));
}

void IPlugVST3::InformHostOfParamValuesChanged()
{
  mHostRestartPending.store(true, std::memory_order_release);
  DeliverHostRestart();
}

void IPlugVST3::DeliverHostRestart()
{
  // Hosts take restartComponent on their UI thread only; elsewhere the request waits for the next UI-thread
  // call into the controller side or the editor's timer.
  if (!mPlugin->IsUIThread() || !mComponentHandler) return;
  if (mHostRestartPending.exchange(false, std::memory_order_acq_rel))
    mComponentHandler->restartComponent(kParamValuesChanged);
}

} // namespace iplug
