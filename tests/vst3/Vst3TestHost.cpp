/*
 * Drives the built plug-in module the way a host would: it opens the bundle's shared library,
 * enters it, takes its factory, creates one component and queries its processor, controller, unit
 * and MIDI-mapping interfaces, then starts processing and renders blocks into buffers it fills
 * with garbage first. HostContext answers the plug-in's host calls and records each edit under a
 * lock, while ScriptedStream serves a saved state cut short, in small reads or failing at a set
 * byte. The handler class at the end wraps an Instance, keeps its own view of the automatable
 * parameters and feeds every change it learns of into the next block. Calls run in order:
 * construct, Start, Process as often as needed, Stop, and instances are destroyed before their
 * module.
 */
#include "Vst3TestHost.h"

#include "AllocationCounter.h"
#include "Vst3Strings.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>

namespace vqtest
{

using namespace vst3;

// The library sits under Contents/x86_64-linux and is named after the bundle without its
// extension: "/b/X.vst3" gives "/b/X.vst3/Contents/x86_64-linux/X.so".
std::string ModulePathInBundle(const std::string& bundlePath)
{
  const std::filesystem::path bundle(bundlePath);
  const std::string name = bundle.stem().string();
  return (bundle / "Contents" / "x86_64-linux" / (name + ".so")).string();
}

// ---- HostContext ----

tresult HostContext::queryInterface(const TUID iid, void** obj)
{
  if (obj == nullptr) return kInvalidArgument;
  // FUnknown is answered with the IHostApplication pointer, so both queries yield the same object
  // identity; each successful answer hands out a reference the caller must release.
  if (IidEquals(iid, FUnknown::iid) || IidEquals(iid, IHostApplication::iid))
    *obj = static_cast<IHostApplication*>(this);
  else if (IidEquals(iid, IComponentHandler::iid))
    *obj = static_cast<IComponentHandler*>(this);
  else
  {
    *obj = nullptr;
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

tresult HostContext::getName(String128 name)
{
  CopyToChar16(name, 128, "VellacornQuillon test host");
  return kResultOk;
}

// Offers no host-made objects; the out pointer is cleared so a caller that ignores the result
// never reads a leftover value.
tresult HostContext::createInstance(TUID, TUID, void** obj)
{
  if (obj) *obj = nullptr;
  return kNotImplemented;
}

tresult HostContext::beginEdit(ParamID id)
{
  // Appended under the lock so Edits() can copy a consistent list while edits are still arriving;
  // the tags 'b', 'p' and 'e' keep begin, perform and end in arrival order, and begin and end
  // carry no value.
  std::lock_guard<std::mutex> lock(mMutex);
  mEdits.push_back({'b', id, 0.0});
  return kResultOk;
}

tresult HostContext::performEdit(ParamID id, ParamValue valueNormalized)
{
  std::lock_guard<std::mutex> lock(mMutex);
  mEdits.push_back({'p', id, valueNormalized});
  return kResultOk;
}

tresult HostContext::endEdit(ParamID id)
{
  std::lock_guard<std::mutex> lock(mMutex);
  mEdits.push_back({'e', id, 0.0});
  return kResultOk;
}

tresult HostContext::restartComponent(int32)
{
  ++mRestarts;
  return kResultOk;
}

std::vector<HostContext::Edit> HostContext::Edits()
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mEdits;
}

// ---- ScriptedStream ----

namespace
{
std::vector<uint8> KeptBytes(const StreamCase& c, const std::vector<uint8>& whole)
{
  const int size = static_cast<int>(whole.size());
  // A negative keep counts from the end, and the result is clamped to the data: with 100 bytes,
  // keep -10 gives 90, keep 150 gives 100, keep -150 gives 0.
  const int keep = std::clamp(c.keep < 0 ? size + c.keep : c.keep, 0, size);
  return std::vector<uint8>(whole.begin(), whole.begin() + keep);
}
} // namespace

ScriptedStream::ScriptedStream(const StreamCase& c, const std::vector<uint8>& whole)
    : MemoryStream(KeptBytes(c, whole)), mFailAt(c.failAt), mPerRead(c.perRead)
{
}

tresult ScriptedStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
  // Cleared first so every refused or short read reports how many bytes really moved.
  if (numBytesRead) *numBytesRead = 0;
  if (mFailAt >= 0 && mPosition >= mFailAt) return kResultFalse;
  int32 n = numBytes;
  // Caps each read to force the plug-in through short reads: perRead 3 with 10 requested yields 3.
  if (mPerRead > 0) n = std::min(n, mPerRead);
  // Shortens the read to stop exactly at failAt, so the bytes before it still arrive: at position
  // 8 with failAt 10, a request for 4 yields 2, and the next read fails.
  if (mFailAt >= 0) n = static_cast<int32>(std::min<int64>(n, mFailAt - mPosition));
  return MemoryStream::read(buffer, n, numBytesRead);
}

// ---- LoadedModule ----

LoadedModule::LoadedModule(const std::string& bundlePath)
{
  const std::string path = ModulePathInBundle(bundlePath);
  // Kept mapped after dlclose, as hosts usually keep a scanned module: the editor's libraries (GLib,
  // fontconfig) allocate once at load, and unmapping them would hide those blocks from the leak checker's
  // reachability scan.
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (mHandle == nullptr)
  {
    const char* err = dlerror();
    mError = std::string("dlopen failed: ") + (err ? err : path);
    return;
  }
  auto entry = reinterpret_cast<ModuleEntryProc>(Symbol("ModuleEntry"));
  auto getFactory = reinterpret_cast<GetFactoryProc>(Symbol("GetPluginFactory"));
  // Both exports are looked up before either is called, so a library missing one is rejected
  // without being entered.
  if (entry == nullptr || getFactory == nullptr)
  {
    mError = "missing export ModuleEntry or GetPluginFactory";
    return;
  }
  if (!entry(mHandle))
  {
    mError = "ModuleEntry returned false";
    return;
  }
  mFactory = getFactory();
  if (mFactory == nullptr) mError = "GetPluginFactory returned null";
}

LoadedModule::~LoadedModule()
{
  // The factory reference goes first, while the module is still entered; ModuleExit then runs
  // before the library is closed.
  if (mFactory) mFactory->release();
  if (mHandle)
  {
    if (auto exit = reinterpret_cast<ModuleExitProc>(Symbol("ModuleExit"))) exit();
    dlclose(mHandle);
  }
}

void* LoadedModule::Symbol(const char* name) const
{
  return mHandle ? dlsym(mHandle, name) : nullptr;
}

bool LoadedModule::FindAudioClass(PClassInfo& info) const
{
  if (mFactory == nullptr) return false;
  // Returns the first class whose category is the audio-effect category, with its info left in
  // info; on false, info may hold what the last queried class wrote.
  for (int32 i = 0; i < mFactory->countClasses(); ++i)
    if (mFactory->getClassInfo(i, &info) == kResultOk &&
        std::strcmp(info.category, kVstAudioEffectClass) == 0)
      return true;
  return false;
}

// ---- Instance ----

Instance::Instance(IPluginFactory* factory, const char* cid, HostContext& context, IComponentHandler* handler)
{
  void* obj = nullptr;
  // Any failure ends the constructor early, so callers check Ok() before using the pointers.
  if (factory->createInstance(cid, IComponent::iid.bytes, &obj) != kResultOk || obj == nullptr) return;
  component = static_cast<IComponent*>(obj);
  if (component->initialize(static_cast<IHostApplication*>(&context)) != kResultOk) return;
  component->queryInterface(IAudioProcessor::iid.bytes, reinterpret_cast<void**>(&processor));
  component->queryInterface(IEditController::iid.bytes, reinterpret_cast<void**>(&controller));
  component->queryInterface(IUnitInfo::iid.bytes, reinterpret_cast<void**>(&units));
  component->queryInterface(IMidiMapping::iid.bytes, reinterpret_cast<void**>(&midiMapping));
  // Edits and restarts go to the given handler when one is passed, otherwise to the host context.
  if (controller)
    controller->setComponentHandler(handler ? handler : static_cast<IComponentHandler*>(&context));
}

Instance::~Instance()
{
  // The handler is detached before terminate so the plug-in cannot call back into a host being
  // torn down; references are then released with the component last.
  if (controller) controller->setComponentHandler(nullptr);
  if (component) component->terminate();
  for (FUnknown* i : std::initializer_list<FUnknown*>{midiMapping, units, controller, processor, component})
    if (i) i->release();
}

bool Instance::Start(double sampleRate, int maxBlock, int sampleSize)
{
  mSampleSize = sampleSize;
  mMaxBlock = maxBlock;
  ProcessSetup setup{kRealtime, sampleSize, maxBlock, sampleRate};
  if (processor->setupProcessing(setup) != kResultOk) return false;
  component->activateBus(kAudio, kOutput, 0, true);
  component->activateBus(kEvent, kInput, 0, true);
  if (component->setActive(true) != kResultOk) return false;
  processor->setProcessing(true);
  for (int ch = 0; ch < 2; ++ch)
  {
    // Sized to at least one frame so data() points at storage even for a zero block size;
    // reserving mLeft and mRight lets Process resize them up to maxBlock without reallocating.
    mBuf32[ch].assign(static_cast<size_t>(std::max(maxBlock, 1)), 0.0f);
    mBuf64[ch].assign(static_cast<size_t>(std::max(maxBlock, 1)), 0.0);
  }
  mLeft.reserve(static_cast<size_t>(std::max(maxBlock, 1)));
  mRight.reserve(static_cast<size_t>(std::max(maxBlock, 1)));
  return true;
}

void Instance::Stop()
{
  processor->setProcessing(false);
  component->setActive(false);
}

tresult Instance::Process(int frames, EventList* events, ParameterChangeList* changes)
{
  const size_t n = static_cast<size_t>(std::max(frames, 1));
  for (int ch = 0; ch < 2; ++ch)
  {
    if (mBuf32[ch].size() < n) mBuf32[ch].resize(n);
    if (mBuf64[ch].size() < n) mBuf64[ch].resize(n);
    // Garbage in the buffers: the plug-in must overwrite every frame.
    std::fill(mBuf32[ch].begin(), mBuf32[ch].end(), 12345.0f);
    std::fill(mBuf64[ch].begin(), mBuf64[ch].end(), 12345.0);
  }
  float* ptr32[2] = {mBuf32[0].data(), mBuf32[1].data()};
  double* ptr64[2] = {mBuf64[0].data(), mBuf64[1].data()};
  AudioBusBuffers out{};
  out.numChannels = 2;
  // Only the pointer array matching the sample size set in Start is handed over.
  if (mSampleSize == kSample64)
    out.channelBuffers64 = ptr64;
  else
    out.channelBuffers32 = ptr32;
  ProcessData data{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = mSampleSize;
  data.numSamples = frames;
  data.numInputs = 0;
  data.numOutputs = 1;
  data.outputs = &out;
  data.inputEvents = events;
  data.inputParameterChanges = changes;

  // Counting covers only the process call, so this host's own buffer work is not charged to the
  // plug-in; mLastAllocations is -1 when counting is unavailable.
  BeginCountingAllocations();
  const tresult result = processor->process(data);
  mLastAllocations = EndCountingAllocations();

  mLeft.resize(static_cast<size_t>(std::max(frames, 0)));
  mRight.resize(static_cast<size_t>(std::max(frames, 0)));
  for (int i = 0; i < frames; ++i)
  {
    mLeft[static_cast<size_t>(i)] =
        mSampleSize == kSample64 ? mBuf64[0][static_cast<size_t>(i)] : mBuf32[0][static_cast<size_t>(i)];
    mRight[static_cast<size_t>(i)] =
        mSampleSize == kSample64 ? mBuf64[1][static_cast<size_t>(i)] : mBuf32[1][static_cast<size_t>(i)];
  }
  return result;
}

std::vector<uint8> Instance::GetState()
{
  MemoryStream stream;
  // A failed getState yields an empty vector, the same as a state with no bytes.
  if (component->getState(&stream) != kResultOk) return {};
  return stream.Bytes();
}

tresult Instance::SetState(const std::vector<uint8>& bytes)
{
  MemoryStream stream(bytes);
  return component->setState(&stream);
}

// ---- ArdourLikeHost ----

ArdourLikeHost::ArdourLikeHost(IPluginFactory* factory, const char* cid, HostContext& context)
{
  // This object, not the host context, is the handler, so edits and restarts reach the methods
  // below.
  mInstance = std::make_unique<Instance>(factory, cid, context, this);
  if (!mInstance->Ok()) return;
  IEditController* controller = mInstance->controller;
  for (int32 i = 0; i < controller->getParameterCount(); ++i)
  {
    ParameterInfo info{};
    if (controller->getParameterInfo(i, info) != kResultOk) continue;
    // The port list keeps parameters that are not program change, are automatable or read-only,
    // and are not titled as MIDI CC mappings; each view starts at its default, stored as float.
    if ((info.flags & ParameterInfo::kIsProgramChange) != 0) continue;
    if ((info.flags & (ParameterInfo::kCanAutomate | ParameterInfo::kIsReadOnly)) == 0) continue;
    if (ToUtf8(info.title, 128).find("MIDI CC ") != std::string::npos) continue;
    mIds.push_back(info.id);
    mView.push_back(static_cast<float>(info.defaultNormalizedValue));
  }
  MemoryStream state;
  if (mInstance->component->getState(&state) == kResultOk)
  {
    // Rewind is needed because getState leaves the position at the end, and the controller must
    // read from the start.
    state.Rewind();
    controller->setComponentState(&state);
  }
}

ArdourLikeHost::~ArdourLikeHost()
{
  // Reset first so the instance detaches this handler while mIds, mView and mChanges still exist.
  mInstance.reset();
}

tresult ArdourLikeHost::queryInterface(const TUID iid, void** obj)
{
  if (obj == nullptr) return kInvalidArgument;
  if (!IidEquals(iid, FUnknown::iid) && !IidEquals(iid, IComponentHandler::iid))
  {
    *obj = nullptr;
    return kNoInterface;
  }
  *obj = static_cast<IComponentHandler*>(this);
  addRef();
  return kResultOk;
}

tresult ArdourLikeHost::performEdit(ParamID id, ParamValue valueNormalized)
{
  const auto at = std::find(mIds.begin(), mIds.end(), id);
  // Edits to parameters outside the port list are accepted and dropped.
  if (at == mIds.end()) return kResultOk;
  mView[static_cast<size_t>(at - mIds.begin())] = static_cast<float>(valueNormalized);
  // Queued at offset 0 for the next Process, which delivers the queue and then clears it, so each
  // change goes out once.
  mChanges.Add(id, 0, static_cast<float>(valueNormalized));
  return kResultOk;
}

tresult ArdourLikeHost::restartComponent(int32 flags)
{
  ++mRestarts;
  // A restart on any thread other than mThread is counted in mRestartsOffThread and nothing is
  // read back.
  if (std::this_thread::get_id() != mThread)
  {
    // Hosts take this on their UI thread only; reading back here would race the host.
    ++mRestartsOffThread;
    return kResultOk;
  }
  if ((flags & kParamValuesChanged) != 0) ReadBack();
  return kResultOk;
}

void ArdourLikeHost::ReadBack()
{
  for (size_t i = 0; i < mIds.size(); ++i)
  {
    const ParamValue v = mInstance->controller->getParamNormalized(mIds[i]);
    // The float view, widened to double, is compared with the controller, and only differing ports
    // are queued and stored.
    if (static_cast<double>(mView[i]) == v) continue;
    mChanges.Add(mIds[i], 0, v);
    mView[i] = static_cast<float>(v);
  }
}

double ArdourLikeHost::Plain(int port) const
{
  return mInstance->controller->normalizedParamToPlain(Id(port), mView[static_cast<size_t>(port)]);
}

std::vector<float> ArdourLikeHost::Ports() const
{
  std::vector<float> ports;
  for (int i = 0; i < Count(); ++i)
    ports.push_back(static_cast<float>(Plain(i)));
  return ports;
}

bool ArdourLikeHost::LoadSession(const std::vector<float>& ports, const std::vector<uint8>& state)
{
  // Ports go first, converted from plain to normalized and queued; extra ports beyond the list are
  // ignored, and missing ones keep their view.
  for (size_t i = 0; i < ports.size() && i < mIds.size(); ++i)
  {
    const float normalized =
        static_cast<float>(mInstance->controller->plainParamToNormalized(mIds[i], ports[i]));
    mView[i] = normalized;
    mChanges.Add(mIds[i], 0, normalized);
  }
  MemoryStream stream(state);
  // The same bytes go to the component and, after Rewind, to the controller; loading fails only
  // when both refuse, and ReadBack then queues every port the state moved.
  const tresult component = mInstance->component->setState(&stream);
  stream.Rewind();
  const tresult controller = mInstance->controller->setComponentState(&stream);
  if (component != kResultOk && controller != kResultOk) return false;
  ReadBack();
  return true;
}

tresult ArdourLikeHost::Process(int frames)
{
  const tresult result = mInstance->Process(frames, nullptr, &mChanges);
  mChanges.Clear();
  return result;
}

} // namespace vqtest
