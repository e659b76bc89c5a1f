// Time of one VST3 process() call of the instrument at 48 kHz through the same wrapper the module uses
// (without loading the module): a 64-frame block with every sound section on and a note sounding, and an
// 8192-frame block with an automation point at every frame for several parameters.
#include "IPlugVST3.h"
#include "VellacornQuillon.h"
#include "Vst3HostObjects.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace vst3;

// One wrapped instrument, set up and processing, with output buffers for blocks of `frames`.
class Rig
{
public:
  Rig(int sampleSize, int frames)
      : mWrapper(new iplug::IPlugVST3(std::make_unique<VellacornQuillon>(iplug::InstanceInfo{}))),
        mF32{std::vector<float>(frames), std::vector<float>(frames)}, mF64{std::vector<double>(frames),
                                                                           std::vector<double>(frames)}
  {
    mWrapper->initialize(nullptr);
    ProcessSetup setup{kRealtime, sampleSize, frames, 48000.0};
    mWrapper->setupProcessing(setup);
    mWrapper->setActive(true);
    mWrapper->setProcessing(true);
    mP32[0] = mF32[0].data();
    mP32[1] = mF32[1].data();
    mP64[0] = mF64[0].data();
    mP64[1] = mF64[1].data();
    mOut.numChannels = 2;
    if (sampleSize == kSample64)
      mOut.channelBuffers64 = mP64;
    else
      mOut.channelBuffers32 = mP32;
    data.symbolicSampleSize = sampleSize;
    data.numSamples = frames;
    data.numOutputs = 1;
    data.outputs = &mOut;
  }
  ~Rig()
  {
    mWrapper->setProcessing(false);
    mWrapper->setActive(false);
    mWrapper->terminate();
    mWrapper->release();
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  void Process()
  {
    mWrapper->process(data);
    benchmark::DoNotOptimize(mF32[0][0]);
    benchmark::DoNotOptimize(mF64[0][0]);
  }

  ProcessData data{};

private:
  iplug::IPlugVST3* mWrapper;
  std::vector<float> mF32[2];
  std::vector<double> mF64[2];
  float* mP32[2] = {nullptr, nullptr};
  double* mP64[2] = {nullptr, nullptr};
  AudioBusBuffers mOut{};
};

void ProcessBlock(benchmark::State& state)
{
  constexpr int kBlock = 64;
  Rig rig(static_cast<int>(state.range(0)), kBlock);

  // Every section on: click, vovel, ring, resonance, ring mod, filter, drive.
  ParameterChangeList sections;
  for (ParamID id : {kParamClickOnOff, kParamVovelOnOff, kParamRingOnOff, kParamResonanceOnOff,
                     kParamRingModOnOff, kParamFilterOnOff, kParamDriveOnOff})
    sections.Add(id, 0, 1.0);
  rig.data.inputParameterChanges = &sections;
  rig.Process();
  rig.data.inputParameterChanges = nullptr;

  EventList note;
  note.AddNoteOn(0, 0, 60, 1.0f);
  int block = 0;
  for (auto _ : state)
  {
    // A new note every half second keeps the voice and its envelopes busy.
    rig.data.inputEvents = block % 375 == 0 ? &note : nullptr;
    rig.Process();
    ++block;
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock, benchmark::Counter::kIsRate);
}

// More automation points than the wrapper's room for one block: the share it keeps of each queue, the merge
// by offset and the parameter changes themselves, on top of rendering the block.
void DenseAutomationBlock(benchmark::State& state)
{
  constexpr int kBlock = 8192;
  const int nParams = static_cast<int>(state.range(0));
  Rig rig(kSample32, kBlock);
  ParameterChangeList changes(nParams, kBlock);
  for (int p = 0; p < nParams; ++p)
    for (int frame = 0; frame < kBlock; ++frame)
      changes.Add(static_cast<ParamID>(1 + p), frame, std::fmod(0.37 * (frame + 1) * (p + 1), 1.0));
  rig.data.inputParameterChanges = &changes;
  for (auto _ : state)
    rig.Process();
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * nParams,
                                                  benchmark::Counter::kIsRate);
}

BENCHMARK(ProcessBlock)->Arg(kSample32)->Arg(kSample64)->ArgName("sample64")->Unit(benchmark::kMicrosecond);
BENCHMARK(DenseAutomationBlock)->Arg(1)->Arg(3)->Arg(8)->ArgName("params")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
