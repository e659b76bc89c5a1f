// A small VST3 host for tests: loads a bundle through its exports as hosts do, creates instances from the
// factory, and drives them block by block with notes and parameter changes.
#pragma once

#include "Vst3Controller.h"
#include "Vst3HostObjects.h"
#include "Vst3Processor.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vqtest
{

// The module file inside a bundle folder, for this machine's architecture.
std::string ModulePathInBundle(const std::string& bundlePath);

// The host context handed to initialize (IHostApplication) and the component handler set on the
// controller (IComponentHandler); records what the plug-in tells the host. Owned by its creator.
class HostContext : public vst3::IHostApplication, public vst3::IComponentHandler
{
public:
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return ++mRefs; }
  vst3::uint32 release() override { return --mRefs; }

  vst3::tresult getName(vst3::String128 name) override;
  vst3::tresult createInstance(vst3::TUID cid, vst3::TUID iid, void** obj) override;

  vst3::tresult beginEdit(vst3::ParamID id) override;
  vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
  vst3::tresult endEdit(vst3::ParamID id) override;
  vst3::tresult restartComponent(vst3::int32 flags) override;

  struct Edit
  {
    char kind; // 'b' begin, 'p' perform, 'e' end
    vst3::ParamID id;
    double value;
  };
  std::vector<Edit> Edits();
  int Restarts() const { return mRestarts.load(); }
  // References the plug-in still holds (0 once it released all it took).
  int References() const { return static_cast<int>(mRefs.load()) - 1; }

private:
  std::atomic<vst3::uint32> mRefs{1};
  std::mutex mMutex;
  std::vector<Edit> mEdits;
  std::atomic<int> mRestarts{0};
};

// The plain value of parameter `index` in a state, and a new one put in its place (little-endian doubles).
inline double DoubleAt(const std::vector<vst3::uint8>& bytes, int index)
{
  uint64_t bits = 0;
  for (int b = 7; b >= 0; --b)
    bits = (bits << 8) | bytes[static_cast<size_t>(index * 8 + b)];
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

inline void PutDouble(std::vector<vst3::uint8>& bytes, int index, double v)
{
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int b = 0; b < 8; ++b)
    bytes[static_cast<size_t>(index * 8 + b)] = static_cast<vst3::uint8>(bits >> (8 * b));
}

// One way a host hands over a component state, made from a whole state: the bytes the stream holds, how it
// delivers them, and whether the component is expected to accept it.
struct StreamCase
{
  static constexpr int kAll = 1 << 30;
  const char* name;
  int keep;    // bytes of the whole state the stream holds; a negative count drops that many from its end
  int failAt;  // reads fail once this many bytes were delivered (-1: never)
  int perRead; // at most this many bytes per read (0: as many as asked)
  bool accepted;
};

// Two good ways to hand over a whole state, and bad ones: empty, failing, cut short, failing part-way.
inline constexpr StreamCase kStateStreams[] = {
    {"whole state", StreamCase::kAll, -1, 0, true},
    {"whole state, 5 bytes per read", StreamCase::kAll, -1, 5, true},
    {"empty stream", 0, -1, 0, false},
    {"stream whose first read fails", StreamCase::kAll, 0, 0, false},
    {"state cut to 200 bytes", 200, -1, 0, false},
    {"whole state without its last 4 bytes", -4, -1, 0, false},
    {"whole state without its last byte", -1, -1, 0, false},
    {"state cut to 3 bytes", 3, -1, 0, false},
    {"reads failing after 200 bytes", StreamCase::kAll, 200, 0, false},
    {"reads failing after 408 bytes, 5 at a time", StreamCase::kAll, 408, 5, false},
};

// A memory stream that plays one StreamCase over a whole state.
class ScriptedStream : public vst3::MemoryStream
{
public:
  ScriptedStream(const StreamCase& c, const std::vector<vst3::uint8>& whole);
  vst3::tresult read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;

private:
  vst3::int64 mFailAt;
  vst3::int32 mPerRead;
};

// One loaded module: dlopen, ModuleEntry, GetPluginFactory; undone in reverse by the destructor.
class LoadedModule
{
public:
  // Loads the module of `bundlePath`. Check Ok() and Error().
  explicit LoadedModule(const std::string& bundlePath);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool Ok() const { return mFactory != nullptr; }
  const std::string& Error() const { return mError; }
  void* Handle() const { return mHandle; }
  vst3::IPluginFactory* Factory() const { return mFactory; }
  // The first class of the factory's "Audio Module Class" category.
  bool FindAudioClass(vst3::PClassInfo& info) const;
  // Looks up an exported symbol of the module.
  void* Symbol(const char* name) const;

private:
  void* mHandle = nullptr;
  vst3::IPluginFactory* mFactory = nullptr;
  std::string mError;
};

// One plug-in instance with the interfaces a host uses. Releases everything it holds when destroyed.
class Instance
{
public:
  // Creates an instance of `cid` from `factory`, initialised with `context`, whose controller gets `handler`
  // (the context itself when null) as its component handler; Ok() tells whether it worked.
  Instance(vst3::IPluginFactory* factory, const char* cid, HostContext& context,
           vst3::IComponentHandler* handler = nullptr);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool Ok() const { return component && processor && controller; }

  // setupProcessing, bus activation, setActive(true), setProcessing(true).
  bool Start(double sampleRate, int maxBlock, int sampleSize = vst3::kSample32);
  // setProcessing(false), setActive(false).
  void Stop();

  // One block of `frames` frames with the given notes and parameter changes; the output is kept in Left()
  // and Right() as doubles. With sampleSize 32 the host buffers are floats.
  vst3::tresult Process(int frames, vst3::EventList* events = nullptr,
                        vst3::ParameterChangeList* changes = nullptr);
  const std::vector<double>& Left() const { return mLeft; }
  // Heap allocations made inside the last process() call (-1 when they cannot be counted here).
  long LastAllocations() const { return mLastAllocations; }
  const std::vector<double>& Right() const { return mRight; }

  std::vector<vst3::uint8> GetState();
  vst3::tresult SetState(const std::vector<vst3::uint8>& bytes);

  vst3::IComponent* component = nullptr;
  vst3::IAudioProcessor* processor = nullptr;
  vst3::IEditController* controller = nullptr;
  vst3::IUnitInfo* units = nullptr;
  vst3::IMidiMapping* midiMapping = nullptr;

private:
  int mSampleSize = vst3::kSample32;
  int mMaxBlock = 0;
  std::vector<float> mBuf32[2];
  std::vector<double> mBuf64[2];
  std::vector<double> mLeft;
  std::vector<double> mRight;
  long mLastAllocations = -1;
};

// An instance inserted and kept the way Ardour 7.3 does it, with the host's own view of each parameter:
// createInstance, initialize, the controller from the component, setComponentHandler, then the list of
// parameters (automatable ones, none titled "MIDI CC "), each starting from ParameterInfo's default and held
// as a float, then the component's state handed to the controller's setComponentState. The view re-reads
// getParamNormalized only on restartComponent(kParamValuesChanged) and after a state load; every value it
// re-reads that differs from its own is also sent to the processor with the next block.
class ArdourLikeHost : public vst3::IComponentHandler
{
public:
  ArdourLikeHost(vst3::IPluginFactory* factory, const char* cid, HostContext& context);
  ~ArdourLikeHost();
  ArdourLikeHost(const ArdourLikeHost&) = delete;
  ArdourLikeHost& operator=(const ArdourLikeHost&) = delete;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return ++mRefs; }
  vst3::uint32 release() override { return --mRefs; }
  vst3::tresult beginEdit(vst3::ParamID) override { return vst3::kResultOk; }
  // An edit from the plug-in: the view takes the value and the processor gets it with the next block.
  vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
  vst3::tresult endEdit(vst3::ParamID) override { return vst3::kResultOk; }
  vst3::tresult restartComponent(vst3::int32 flags) override;

  bool Ok() const { return mInstance && mInstance->Ok(); }
  Instance& Plugin() { return *mInstance; }
  int Restarts() const { return mRestarts.load(); }
  // restartComponent calls made on a thread other than the one that inserted the instance.
  int RestartsOffItsThread() const { return mRestartsOffThread.load(); }

  // The parameters the host lists, in its order, and its view of each as a plain value.
  int Count() const { return static_cast<int>(mIds.size()); }
  vst3::ParamID Id(int port) const { return mIds[static_cast<size_t>(port)]; }
  double Plain(int port) const;
  // The plain values a session saves of the view, as floats (Ardour writes them beside the state chunk).
  std::vector<float> Ports() const;

  // Ardour's session load: first each saved port value (into the view, and to the processor with the next
  // block), then the saved state: component setState, controller setComponentState, and a re-read.
  bool LoadSession(const std::vector<float>& ports, const std::vector<vst3::uint8>& state);
  // One block through the instance with the changes the host has gathered since the last one.
  vst3::tresult Process(int frames);

private:
  void ReadBack();

  std::atomic<vst3::uint32> mRefs{1};
  std::unique_ptr<Instance> mInstance;
  std::vector<vst3::ParamID> mIds;
  std::vector<float> mView;
  vst3::ParameterChangeList mChanges{256, 16};
  std::thread::id mThread = std::this_thread::get_id();
  std::atomic<int> mRestarts{0};
  std::atomic<int> mRestartsOffThread{0};
};

} // namespace vqtest
