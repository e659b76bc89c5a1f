// Hostile input at every entry point: random parameter values (NaN, infinities, huge values) at every
// index, notes and offsets of any size, blocks of 0 to 4096 frames, rates from 1 Hz to 192 kHz. The
// output must stay finite and within the clamp; the sanitizer run checks memory and undefined behaviour.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "Ondrel/blocks/random.h"
#include "engine.h"

namespace
{

constexpr int kMaxBlock = 4096;
constexpr double kLimit = 0.95;

// With non_finite false only finite values come out (huge ones included), so that the clamp is also
// tested on an engine whose smoothers have not been poisoned by a NaN for the rest of its life.
double hostile_value(ondrel::Random& rng, bool non_finite)
{
  static const double specials[] = {
      1e300,
      -1e300,
      1.8446744073709552e19,
      -9.3e18,
      std::numeric_limits<double>::denorm_min(),
      0.5,
      0.0,
      1.0,
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
  };
  const size_t finite_specials = std::size(specials) - 3;
  switch (rng.uniform(0, 4))
  {
  case 0:
    return specials[rng.uniform(0, non_finite ? std::size(specials) : finite_specials)];
  case 1:
    return static_cast<double>(rng.uniform(0, 8)); // enumeration indices, in range and just beyond
  case 2:
    return rng.uniform01() * 6.0 - 2.0;
  default:
    return rng.uniform01(); // ordinary settings, so that the sections actually sound
  }
}

int hostile_int(ondrel::Random& rng)
{
  static const int specials[] = {INT_MIN, INT_MAX, -1, 0, 1, 127, 128, 4095, 4096, 100000};
  if (rng.uniform(0, 2) == 0) return specials[rng.uniform(0, std::size(specials))];
  return static_cast<int>(rng.uniform(0, 200)) - 40;
}

} // namespace

TEST(EngineRobustness, HostileInputKeepsOutputFiniteAndClamped)
{
  const int rates[] = {1, 22050, 32000, 44100, 96000, 192000};
  std::vector<double> samples(2 * kMaxBlock);
  std::vector<double*> frames(kMaxBlock);
  for (int i = 0; i < kMaxBlock; ++i)
    frames[i] = &samples[2 * i];

  ondrel::Random rng;
  rng.seed(20261217);
  for (int rate : rates)
  {
    // Several engines per rate: each lives through finite hostile values first, then non-finite ones.
    const int64_t budget = std::max<int64_t>(rate, 100000) / 2;
    for (int life = 0; life < 2; ++life)
    {
      Engine* engine = engine_create(8);
      // Start with every section on so that the hostile values reach sounding sections.
      for (int index : {kParamClickOnOff, kParamVovelOnOff, kParamRingOnOff, kParamResonanceOnOff,
                        kParamRingModOnOff, kParamFilterOnOff, kParamDriveOnOff})
        engine_set_param(engine, index, 1.0, 0);
      for (int index : {kParamMetalAmpVolume, kParamRingVol, kParamResonanceVol, kParamResonanceDecay,
                        kParamMasterVolume, kParamNoiseVolume})
        engine_set_param(engine, index, 1.0, 0);

      int64_t frames_done = 0;
      for (int step = 0; frames_done < budget; ++step)
      {
        const bool non_finite = frames_done > budget / 2;
        const int events = static_cast<int>(rng.uniform(0, 6));
        for (int e = 0; e < events; ++e)
        {
          switch (rng.uniform(0, 8))
          {
          case 0:
          case 1:
          case 2:
          case 3:
            engine_set_param(engine, static_cast<int>(rng.uniform(0, kNumParams + 4)) - 2,
                             hostile_value(rng, non_finite), hostile_int(rng));
            break;
          case 4:
          case 5:
            engine_note_on(engine, hostile_int(rng), static_cast<uint8_t>(rng.uniform(0, 256)),
                           hostile_int(rng));
            break;
          case 6:
            engine_note_off(engine, hostile_int(rng), hostile_int(rng));
            break;
          default:
            if (rng.uniform(0, 4) == 0) engine_reset(engine);
            break;
          }
        }
        const int n = rng.uniform(0, 8) == 0 ? static_cast<int>(rng.uniform(0, 3)) * 2048
                                             : static_cast<int>(rng.uniform(0, kMaxBlock + 1));
        for (int i = 0; i < n; ++i)
          frames[i][0] = frames[i][1] = std::numeric_limits<double>::quiet_NaN(); // must be overwritten
        engine_process(engine, frames.data(), rate, n);
        for (int i = 0; i < 2 * n; ++i)
        {
          const double v = samples[i];
          ASSERT_TRUE(std::isfinite(v) && v >= -kLimit && v <= kLimit)
              << v << " at rate " << rate << ", life " << life << ", step " << step << ", sample " << i;
        }
        frames_done += n;
      }
      engine_destroy(engine);
    }
  }
}
