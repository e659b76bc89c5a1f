// The complete engine under load: every section on (heaviest ring and resonance types) with a note
// every 250 ms, the idle engine, the decaying silent tail with and without the denormal flush, the
// ring and resonance types one by one, and the cost of engine_create and engine_reset.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine.h"
#include "lib/denormals.h"
#include "lib/resonance_section.h"
#include "ring/ring_section.h"

namespace
{

// Ring types cost the same; the rattly network (one generator draw per frame) is the heaviest
// resonance type (see ResonanceTypes).
const std::pair<int, double> kEverySectionOn[] = {
    {kParamMetalType, 5},
    {kParamMetalAmpVolume, 0.8},
    {kParamMetalAmpDecay, 0.6},
    {kParamMetalAmpCurve, 0.5},
    {kParamMetalWidth, 1.0},
    {kParamMetalTone, 0.7},
    {kParamMetalMod, 0.6},
    {kParamMetalFilterFreq, 0.5},
    {kParamMetalFilterWidth, 0.5},
    {kParamMetalFilterEnvDepth, 0.5},
    {kParamNoiseType, 6},
    {kParamNoiseVolume, 0.7},
    {kParamNoiseAmpDecay, 0.6},
    {kParamNoiseAmpEnvCurve, 0.5},
    {kParamNoiseStereoWidth, 1.0},
    {kParamNoiseFilterFreq, 0.5},
    {kParamNoiseFilterWidth, 0.5},
    {kParamNoiseFilterEnvDepth, 0.5},
    {kParamClickOnOff, 1},
    {kParamClickType, 2},
    {kParamClickVolume, 0.8},
    {kParamClickTone, 0.5},
    {kParamClickDecay, 0.6},
    {kParamVovelOnOff, 1},
    {kParamVovelType, 3},
    {kParamVovelTone, 0.5},
    {kParamVovelEnv, 0.5},
    {kParamVovelAttack, 0.5},
    {kParamVovelDecay, 0.6},
    {kParamRingOnOff, 1},
    {kParamRingType, 3},
    {kParamRingVol, 0.8},
    {kParamRingTone, 0.6},
    {kParamRingLength, 1.0},
    {kParamResonanceOnOff, 1},
    {kParamResonanceVol, 0.8},
    {kParamResonanceType, 2},
    {kParamResonanceTone, 0.6},
    {kParamResonanceDecay, 1.0},
    {kParamRingModOnOff, 1},
    {kParamRingMod, 0.5},
    {kParamFilterOnOff, 1},
    {kParamFilter, 0.5},
    {kParamDriveOnOff, 1},
    {kParamDrive, 0.5},
    {kParamMasterVolume, 0.8},
    {kParamPitch, 0.5},
    {kParamNoteIn, 1},
    {kParamVelocity, 0},
};

class Block
{
public:
  explicit Block(int n) : samples_(2 * static_cast<size_t>(n)), frames_(n)
  {
    for (int i = 0; i < n; ++i)
      frames_[i] = &samples_[2 * static_cast<size_t>(i)];
  }
  double** frames() { return frames_.data(); }
  const double* samples() const { return samples_.data(); }

private:
  std::vector<double> samples_;
  std::vector<double*> frames_;
};

Engine* make_engine()
{
  Engine* engine = engine_create(8);
  for (const auto& [index, value] : kEverySectionOn)
    engine_set_param(engine, index, value, 0);
  return engine;
}

// CPU nanoseconds per stereo frame (the library appends "s" to inverted rates), and seconds of audio
// per CPU second.
void report(benchmark::State& state, int64_t frames, int rate)
{
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(frames) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(static_cast<double>(frames) / rate, benchmark::Counter::kIsRate);
}

// args: rate, block length
void BM_CompleteEngine(benchmark::State& state)
{
  const int rate = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  Engine* engine = make_engine();
  Block block(n);
  const int64_t note_every = rate / 4;
  int64_t frames = 0, since_note = note_every;
  int note = 0;
  for (auto _ : state)
  {
    if (since_note >= note_every)
    {
      engine_note_off(engine, 40 + note, 0);
      note = (note + 7) % 24;
      engine_note_on(engine, 40 + note, 110, 0);
      since_note = 0;
    }
    engine_process(engine, block.frames(), rate, n);
    benchmark::DoNotOptimize(block.samples());
    frames += n;
    since_note += n;
  }
  report(state, frames, rate);
  engine_destroy(engine);
}

// Every section on, no note ever played: the chain still runs every section in every frame.
void BM_IdleEngine(benchmark::State& state)
{
  const int rate = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  Engine* engine = make_engine();
  Block block(n);
  int64_t frames = 0;
  for (auto _ : state)
  {
    engine_process(engine, block.frames(), rate, n);
    benchmark::DoNotOptimize(block.samples());
    frames += n;
  }
  report(state, frames, rate);
  engine_destroy(engine);
}

// One note, then a long silence: the ring and resonance tails decay toward the subnormal range (the
// rattly network's lines are subnormal after about 40 s, the ring's longest lines after a few minutes).
// args: rate, block length, flush denormals (0/1), seconds of tail before measuring
void BM_SilentTail(benchmark::State& state)
{
  const int rate = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const bool flush = state.range(2) != 0;
  const int64_t preroll = state.range(3) * rate;
  Engine* engine = make_engine();
  Block block(n);
  engine_note_on(engine, 45, 127, 0);
  engine_note_off(engine, 45, 0);
  auto process = [&]
  {
    if (flush)
    {
      vq::DenormalsFlushScope scope;
      engine_process(engine, block.frames(), rate, n);
    }
    else
    {
      engine_process(engine, block.frames(), rate, n);
    }
  };
  for (int64_t done = 0; done < preroll; done += n)
    process();
  int64_t frames = 0;
  for (auto _ : state)
  {
    process();
    benchmark::DoNotOptimize(block.samples());
    frames += n;
  }
  report(state, frames, rate);
  engine_destroy(engine);
}

// The resonance section alone, per type, fed a decaying burst. arg: type
void BM_ResonanceType(benchmark::State& state)
{
  auto section = std::make_unique<vq::ResonanceSection>();
  section->type = static_cast<uint64_t>(state.range(0));
  section->vol = section->vol_smoothed.value = 0.8;
  section->tone = section->tone_smoothed.value = 0.6;
  section->decay = section->decay_smoothed.value = 1.0;
  int64_t frames = 0;
  double x = 1.0;
  for (auto _ : state)
  {
    for (int i = 0; i < 512; ++i)
    {
      benchmark::DoNotOptimize(section->process({x, -x}, 44100.0));
      x = x * -0.999;
    }
    frames += 512;
  }
  report(state, frames, 44100);
}

// The ring section alone, per type. arg: type
void BM_RingType(benchmark::State& state)
{
  vq::RingSection section;
  section.type = static_cast<uint64_t>(state.range(0));
  section.vol = section.vol_smoothed.value = 0.8;
  section.tone = section.tone_smoothed.value = 0.6;
  section.length = section.length_smoothed.value = 1.0;
  int64_t frames = 0;
  double x = 1.0;
  for (auto _ : state)
  {
    for (int i = 0; i < 512; ++i)
    {
      benchmark::DoNotOptimize(section.process({x, -x}, 44100.0));
      x = x * -0.999;
    }
    frames += 512;
  }
  report(state, frames, 44100);
}

void BM_EngineCreate(benchmark::State& state)
{
  for (auto _ : state)
  {
    Engine* engine = engine_create(8);
    benchmark::DoNotOptimize(engine);
    state.PauseTiming();
    engine_destroy(engine);
    state.ResumeTiming();
  }
}

void BM_EngineReset(benchmark::State& state)
{
  Engine* engine = make_engine();
  for (auto _ : state)
  {
    engine_reset(engine);
    benchmark::ClobberMemory();
  }
  engine_destroy(engine);
}

void rates_and_blocks(benchmark::internal::Benchmark* b)
{
  for (int rate : {44100, 48000, 96000})
    for (int n : {64, 512})
      b->Args({rate, n});
}

} // namespace

BENCHMARK(BM_CompleteEngine)->Apply(rates_and_blocks)->ArgNames({"rate", "block"});
BENCHMARK(BM_IdleEngine)->Apply(rates_and_blocks)->ArgNames({"rate", "block"});
BENCHMARK(BM_SilentTail)
    ->Args({44100, 512, 0, 2})
    ->Args({44100, 512, 0, 60})
    ->Args({44100, 512, 1, 60})
    ->Args({44100, 512, 0, 400})
    ->Args({44100, 512, 1, 400})
    ->ArgNames({"rate", "block", "flush", "tail_s"});
BENCHMARK(BM_ResonanceType)->DenseRange(0, 3)->ArgName("type");
BENCHMARK(BM_RingType)->DenseRange(0, 4)->ArgName("type");
BENCHMARK(BM_EngineCreate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineReset)->Unit(benchmark::kMicrosecond);
