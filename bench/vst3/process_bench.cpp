// Time of one VST3 process() call of the instrument for a 64-frame block at 48 kHz, with every sound
// section on and a note sounding, through the same wrapper the module uses (without loading the module).
#include "IPlugVST3.h"
#include "VellacornQuillon.h"
#include "Vst3HostObjects.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

using namespace vst3;

constexpr int kBlock = 64;

void ProcessBlock(benchmark::State& state)
{
  const int sampleSize = static_cast<int>(state.range(0));
  auto* wrapper = new iplug::IPlugVST3(std::make_unique<VellacornQuillon>(iplug::InstanceInfo{}));
  wrapper->initialize(nullptr);
  ProcessSetup setup{kRealtime, sampleSize, kBlock, 48000.0};
  wrapper->setupProcessing(setup);
  wrapper->setActive(true);
  wrapper->setProcessing(true);

  std::vector<float> f32[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
  std::vector<double> f64[2] = {std::vector<double>(kBlock), std::vector<double>(kBlock)};
  float* p32[2] = {f32[0].data(), f32[1].data()};
  double* p64[2] = {f64[0].data(), f64[1].data()};
  AudioBusBuffers out{};
  out.numChannels = 2;
  if (sampleSize == kSample64)
    out.channelBuffers64 = p64;
  else
    out.channelBuffers32 = p32;
  ProcessData data{};
  data.symbolicSampleSize = sampleSize;
  data.numSamples = kBlock;
  data.numOutputs = 1;
  data.outputs = &out;

  // Every section on: click, vovel, ring, resonance, ring mod, filter, drive.
  ParameterChangeList sections;
  for (ParamID id : {kParamClickOnOff, kParamVovelOnOff, kParamRingOnOff, kParamResonanceOnOff,
                     kParamRingModOnOff, kParamFilterOnOff, kParamDriveOnOff})
    sections.Add(id, 0, 1.0);
  data.inputParameterChanges = &sections;
  wrapper->process(data);
  data.inputParameterChanges = nullptr;

  EventList note;
  note.AddNoteOn(0, 0, 60, 1.0f);
  int block = 0;
  for (auto _ : state)
  {
    // A new note every half second keeps the voice and its envelopes busy.
    data.inputEvents = block % 375 == 0 ? &note : nullptr;
    wrapper->process(data);
    benchmark::DoNotOptimize(f32[0][0]);
    benchmark::DoNotOptimize(f64[0][0]);
    ++block;
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock, benchmark::Counter::kIsRate);
  wrapper->setProcessing(false);
  wrapper->setActive(false);
  wrapper->terminate();
  wrapper->release();
}

BENCHMARK(ProcessBlock)->Arg(kSample32)->Arg(kSample64)->ArgName("sample64")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
