// The decoded noise recordings exist once per process and every engine's players read them, each with
// a position of its own.
#include <bit>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine.h"
#include "lib/engine_impl.h"
#include "noise/noise_recordings.h"

namespace
{

struct EngineDeleter
{
  void operator()(Engine* e) const { engine_destroy(e); }
};
using EnginePtr = std::unique_ptr<Engine, EngineDeleter>;

// Nothing but the noise section, at the given noise type.
EnginePtr noise_engine(int type)
{
  EnginePtr e(engine_create(8));
  const std::pair<int, double> values[] = {
      {kParamMetalAmpVolume, 0.0}, {kParamNoiseType, static_cast<double>(type)},
      {kParamNoiseVolume, 0.5},    {kParamNoiseAmpDecay, 0.4},
      {kParamNoiseStereoWidth, 1}, {kParamNoiseFilterFreq, 0.5},
      {kParamNoiseFilterWidth, 1}, {kParamMasterVolume, 0.5},
  };
  for (const auto& [index, value] : values)
    engine_set_param(e.get(), index, value, 0);
  return e;
}

// Renders blocks and keeps the bits of every sample.
struct Recorder
{
  std::vector<double> data = std::vector<double>(2 * 64);
  std::vector<double*> frames = std::vector<double*>(64);
  std::vector<uint64_t> bits;

  Recorder()
  {
    for (int i = 0; i < 64; ++i)
      frames[i] = &data[2 * static_cast<size_t>(i)];
  }
  void block(Engine* e)
  {
    engine_process(e, frames.data(), 44100, 64);
    for (double v : data)
      bits.push_back(std::bit_cast<uint64_t>(v));
  }
};

const std::vector<uint64_t> solo_note(int type, int blocks)
{
  EnginePtr e = noise_engine(type);
  Recorder r;
  engine_note_on(e.get(), 60, 100, 3);
  for (int i = 0; i < blocks; ++i)
    r.block(e.get());
  return r.bits;
}

// First in this executable, so that the recordings are decoded here, by whichever thread comes first.
TEST(SharedRecordings, EnginesCreatedOnSeveralThreadsAtOnceShareOneCopy)
{
  constexpr int kThreads = 4;
  std::vector<std::vector<uint64_t>> renders(kThreads);
  std::vector<const void*> first_frames(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(
        [&, t]
        {
          EnginePtr e = noise_engine(2);
          first_frames[t] = e->voices[0].dsp.noise.bank.players[0].frames().get();
          Recorder r;
          engine_note_on(e.get(), 60, 100, 3);
          for (int i = 0; i < 40; ++i)
            r.block(e.get());
          renders[t] = r.bits;
        });
  for (auto& thread : threads)
    thread.join();
  for (int t = 1; t < kThreads; ++t)
  {
    EXPECT_EQ(first_frames[t], first_frames[0]) << t;
    EXPECT_EQ(renders[t], renders[0]) << t;
  }
}

TEST(SharedRecordings, EveryEngineReadsTheSameFramesOfEachRecording)
{
  EnginePtr a(engine_create(8));
  EnginePtr b(engine_create(8));
  const auto& players_a = a->voices[0].dsp.noise.bank.players;
  const auto& players_b = b->voices[0].dsp.noise.bank.players;
  ASSERT_EQ(players_a.size(), vq::kNumNoiseTypes);
  ASSERT_EQ(players_b.size(), vq::kNumNoiseTypes);
  for (size_t type = 0; type < vq::kNumNoiseTypes; ++type)
  {
    EXPECT_EQ(players_a[type].frames().get(), players_b[type].frames().get()) << type;
    // Each recording once: no two types share frames.
    for (size_t other = 0; other < type; ++other)
      EXPECT_NE(players_a[type].frames().get(), players_a[other].frames().get()) << type << " " << other;
  }
}

// Two engines played in turn, with notes at different times, each sound exactly as it does alone: the
// players' positions and jumps belong to each engine.
TEST(SharedRecordings, EachEngineKeepsItsOwnPositions)
{
  for (int type : {0, 1, 4, 6})
  {
    constexpr int kBlocks = 120;
    const std::vector<uint64_t> alone = solo_note(type, kBlocks);

    EnginePtr a = noise_engine(type);
    EnginePtr b = noise_engine(type);
    Recorder ra;
    Recorder rb;
    // b starts its note 37 blocks after a, so their players stand at different frames throughout.
    engine_note_on(a.get(), 60, 100, 3);
    for (int i = 0; i < kBlocks + 37; ++i)
    {
      if (i < kBlocks) ra.block(a.get());
      if (i == 37) engine_note_on(b.get(), 60, 100, 3);
      if (i >= 37) rb.block(b.get());
    }
    EXPECT_EQ(ra.bits, alone) << type;
    EXPECT_EQ(rb.bits, alone) << type;
    EXPECT_NE(a->voices[0].dsp.noise.bank.players[type].position(), 0u) << type;
  }
}

} // namespace
