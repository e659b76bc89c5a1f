// The speed workload of tools/callgrind (48 kHz, 64-frame blocks, a note every 6000 frames, released
// 3000 frames later): nanoseconds per frame and the real-time factor (seconds of audio per second of
// CPU) per factory preset category, per subject of the callgrind table, and idle.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "speed_workload.h"

namespace
{

struct Playing
{
  explicit Playing(const vqspeed::Subject& subject)
      : engine(engine_create(vqspeed::kBlock)), player(engine.get(), subject)
  {
  }
  struct Release
  {
    void operator()(Engine* e) const { engine_destroy(e); }
  };
  std::unique_ptr<Engine, Release> engine;
  vqspeed::Player player;
};

// Plays every subject in turn, 1024 frames each per iteration, each on its own engine so that its
// notes and tails go on from iteration to iteration.
void play(benchmark::State& state, const std::vector<vqspeed::Subject>& subjects)
{
  constexpr long kFramesPerTurn = 16 * vqspeed::kBlock;
  std::vector<std::unique_ptr<Playing>> engines;
  for (const auto& s : subjects)
    engines.push_back(std::make_unique<Playing>(s));
  long frames = 0;
  for (auto _ : state)
  {
    for (auto& p : engines)
      p->player.Play(kFramesPerTurn);
    frames += kFramesPerTurn * static_cast<long>(engines.size());
  }
  const double done = static_cast<double>(frames);
  state.counters["ns_per_frame"] =
      benchmark::Counter(done * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["realtime_factor"] = benchmark::Counter(done / vqspeed::kRate, benchmark::Counter::kIsRate);
}

void BM_PresetCategory(benchmark::State& state)
{
  const int category = static_cast<int>(state.range(0));
  state.SetLabel(vqspeed::CategoryNames()[category]);
  play(state, vqspeed::CategorySubjects(category));
}

void BM_TableSubject(benchmark::State& state)
{
  const vqspeed::Subject subject = vqspeed::TableSubjects()[state.range(0)];
  state.SetLabel(subject.name);
  play(state, {subject});
}

BENCHMARK(BM_PresetCategory)->DenseRange(0, 6)->ArgName("category")->Unit(benchmark::kMillisecond);
// init, hiss, rustle, cyclone, tok, every section on, worst case, idle
BENCHMARK(BM_TableSubject)->DenseRange(0, 7)->ArgName("subject")->Unit(benchmark::kMicrosecond);

} // namespace
