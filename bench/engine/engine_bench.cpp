// The engine with every built section switched on and a note every 250 ms: nanoseconds per sample and
// seconds of audio rendered per CPU second, per sample rate and block size.
#include <vector>

#include <benchmark/benchmark.h>

#include "engine.h"

namespace
{

// Every switch on, every level audible, the heavier types where the type matters.
void set_every_section_on(Engine* e)
{
  // Each entry is a parameter index and the value it gets; the loop below applies them in this
  // order.
  const struct
  {
    int index;
    double value;
  } values[] = {
      {kParamMetalType, 1},
      {kParamMetalAmpVolume, 0.5},
      {kParamMetalAmpDecay, 0.6},
      {kParamMetalAmpCurve, 0.3},
      {kParamMetalWidth, 0.8},
      {kParamMetalTone, 0.5},
      {kParamMetalMod, 0.5},
      {kParamMetalFilterFreq, 0.5},
      {kParamMetalFilterWidth, 0.7},
      {kParamMetalFilterEnvDepth, 0.3},
      {kParamNoiseType, 1},
      {kParamNoiseVolume, 0.4},
      {kParamNoiseAmpDecay, 0.5},
      {kParamNoiseAmpEnvCurve, 0.3},
      {kParamNoiseStereoWidth, 0.7},
      {kParamNoiseFilterFreq, 0.5},
      {kParamNoiseFilterWidth, 0.6},
      {kParamNoiseFilterEnvDepth, 0.3},
      {kParamClickOnOff, 1},
      {kParamClickType, 0},
      {kParamClickVolume, 0.5},
      {kParamClickTone, 0.5},
      {kParamClickDecay, 0.5},
      {kParamVovelOnOff, 1},
      {kParamVovelType, 0},
      {kParamVovelTone, 0.5},
      {kParamVovelEnv, 0.5},
      {kParamVovelAttack, 0.2},
      {kParamVovelDecay, 0.5},
      {kParamRingOnOff, 1},
      {kParamRingType, 1},
      {kParamRingVol, 0.5},
      {kParamRingTone, 0.5},
      {kParamRingLength, 0.7},
      {kParamResonanceOnOff, 1},
      {kParamResonanceVol, 0.5},
      {kParamResonanceType, 2},
      {kParamResonanceTone, 0.5},
      {kParamResonanceDecay, 0.7},
      {kParamRingModOnOff, 1},
      {kParamRingMod, 0.3},
      {kParamFilterOnOff, 1},
      {kParamFilter, 0.5},
      {kParamDriveOnOff, 1},
      {kParamDrive, 0.4},
      {kParamMasterVolume, 0.8},
      {kParamPitch, 0.5},
      {kParamNoteIn, 1},
      {kParamVelocity, 1},
  };
  for (const auto& v : values)
    engine_set_param(e, v.index, v.value, 0);
}

void BM_EngineEverySectionOn(benchmark::State& state)
{
  const int rate = static_cast<int>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  Engine* e = engine_create(block);
  set_every_section_on(e);
  // Interleaved stereo: frames[i] points at samples 2i and 2i + 1 of buffer, which is the layout
  // engine_process receives through frames.data().
  std::vector<double> buffer(2 * static_cast<size_t>(block));
  std::vector<double*> frames(static_cast<size_t>(block));
  for (int i = 0; i < block; ++i)
    frames[static_cast<size_t>(i)] = &buffer[2 * static_cast<size_t>(i)];

  // 250 ms in frames, e.g. 48000 / 4 = 12000.
  const long note_every = rate / 4;
  // Starting at zero plays a note before the first block is processed.
  long until_note = 0;
  int64_t total = 0;
  for (auto _ : state)
  {
    if (until_note <= 0)
    {
      engine_note_on(e, 60, 100, 0);
      // Adding rather than resetting carries the overshoot forward, so notes average one per
      // note_every frames. At 44100 with 512-frame blocks, 11025 lasts 22 blocks and ends at -239,
      // and the next note leaves 10786.
      until_note += note_every;
    }
    engine_process(e, frames.data(), rate, block);
    // Keeps the compiler from dropping the buffer writes as unused.
    benchmark::DoNotOptimize(buffer.data());
    until_note -= block;
    total += block;
  }
  // The engine is destroyed before the counters are set; they need only total.
  engine_destroy(e);
  const double frames_done = static_cast<double>(total);
  // kIsRate divides frames x 1e-9 by the CPU seconds and kInvert turns the result over, giving
  // nanoseconds per frame: 1e6 frames in 0.01 s gives 0.1, which inverts to 10.
  state.counters["ns_per_sample"] =
      benchmark::Counter(frames_done * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Frames divided by the rate are seconds of audio, and kIsRate makes that per CPU second.
  state.counters["audio_s_per_cpu_s"] = benchmark::Counter(frames_done / rate, benchmark::Counter::kIsRate);
}

// ArgsProduct registers all six rate and block pairs.
BENCHMARK(BM_EngineEverySectionOn)
    ->ArgNames({"rate", "block"})
    ->ArgsProduct({{44100, 48000, 96000}, {64, 512}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
