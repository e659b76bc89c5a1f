// The click section: the first frames of every type against the formulas, its three envelopes, the
// note start and type-change rules, repeatability, and the sweep's start frequencies.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine.h"
#include "lib/click.h"
#include "lib/voice.h"
#include "lib/voice_dsp.h"
#include "reference_dsp.h"

namespace
{

constexpr double kRate = 44100.0;

double& envelope_of(vq::ClickSection& c, uint64_t type)
{
  return type == vq::kClickNoise ? c.noise_env : type == vq::kClickSweep ? c.sweep_env : c.fm_env;
}

vq::ClickSection started(uint64_t type, double decay, double volume = 0.8, double tone = 0.5)
{
  vq::ClickSection c;
  c.type = type;
  c.decay = decay;
  c.volume = volume;
  c.tone = tone;
  vq::click_reset(c);
  vq::click_note_start(c, true);
  c.volume_smoothed.snap(c.volume);
  c.tone_smoothed.snap(c.tone);
  return c;
}

std::vector<double> run(vq::ClickSection& c, int samples)
{
  std::vector<double> out;
  for (int i = 0; i < samples; ++i)
    out.push_back(vq::click_step(c, kRate));
  return out;
}

} // namespace

TEST(ClickSection, EnvelopesFallInAtMostFiftyMilliseconds)
{
  // Decay 0 is held at 0.1 ms: 1 / 4.41 per sample, so the fifth step ends it. Decay 1: 2205 samples.
  struct Case
  {
    double decay;
    int last_nonzero_step;
  };
  const Case cases[] = {{0.0, 4}, {-3.0, 4}, {NAN, 4}, {0.5, 1102}, {1.0, 2204}};
  for (uint64_t type : {0, 1, 2, 9})
    for (const Case& c : cases)
    {
      SCOPED_TRACE(testing::Message() << "type " << type << " decay " << c.decay);
      vq::ClickSection click = started(type, c.decay);
      const double step = 1.0 / (std::fmax(c.decay * 0.05, 0.0001) * kRate);
      int steps = 0;
      while (envelope_of(click, type) > 0.0 && steps < 10000)
      {
        vq::click_step(click, kRate);
        ++steps;
        if (envelope_of(click, type) > 0.0)
        {
          EXPECT_NEAR(envelope_of(click, type), 1.0 - steps * step, 1e-9);
        }
      }
      // The last step may land a rounding error either side of 0.
      EXPECT_GE(steps, c.last_nonzero_step + 1);
      EXPECT_LE(steps, c.last_nonzero_step + 2);
      EXPECT_EQ(envelope_of(click, type), 0.0);
      // The other types' envelopes did not move.
      for (uint64_t other : {0, 1, 2})
        if (other != std::min<uint64_t>(type, 2))
        {
          EXPECT_EQ(envelope_of(click, other), 1.0);
        }
    }
}

TEST(ClickSection, EveryNoteGivesTheSameClick)
{
  for (uint64_t type : {0, 1, 2})
  {
    SCOPED_TRACE(type);
    vq::ClickSection c = started(type, 0.6, 0.9, 0.3);
    const std::vector<double> first = run(c, 1500);
    double energy = 0.0;
    for (const double k : first)
      energy += k * k;
    EXPECT_GT(energy, 1.0);
    // A note start follows a reset, whatever the previous note left behind.
    vq::click_reset(c);
    vq::click_note_start(c, true);
    EXPECT_EQ(run(c, 1500), first);
  }
}

TEST(ClickSection, VolumeZeroIsSilentForNoiseAndFm)
{
  for (uint64_t type : {0, 2})
  {
    vq::ClickSection c = started(type, 1.0, 0.0);
    for (const double k : run(c, 3000))
      ASSERT_EQ(k, 0.0) << type;
  }
}

TEST(ClickSection, SweepStartsAtTheToneFrequencyAndFallsTo600Hz)
{
  struct Case
  {
    double tone;
    double start_hz;
  };
  for (const Case& c : {Case{0.0, 2000.0}, Case{1.0, 20000.0}, Case{0.5, 11000.0}})
  {
    SCOPED_TRACE(c.tone);
    vq::ClickSection click = started(vq::kClickSweep, 1.0, 1.0, c.tone);
    vq::click_step(click, kRate);
    // The first step already took the envelope one step down from 1.
    const double p = std::pow(click.sweep_env, 1.5);
    const double expected = (c.start_hz - 600.0) * p + 600.0;
    EXPECT_DOUBLE_EQ(click.sweep_phase * kRate, expected);
    EXPECT_NEAR(expected, c.start_hz, c.start_hz * 1e-3);
    run(click, 3000);
    const double before = click.sweep_phase;
    vq::click_step(click, kRate);
    EXPECT_NEAR(std::fmod(click.sweep_phase - before + 1.0, 1.0) * kRate, 600.0, 1e-6);
  }
}

TEST(ClickSection, TheSwitchDecidesAtTheNoteStart)
{
  vq::VoiceDsp dsp;
  vq::voice_set_param(dsp, kParamClickType, 0);
  vq::voice_set_param(dsp, kParamClickVolume, 1.0);
  vq::voice_set_param(dsp, kParamClickDecay, 1.0);
  // Off at the note start: cleared, and turning the switch on during the note brings nothing.
  vq::voice_reset(dsp);
  vq::voice_note_start(dsp);
  EXPECT_EQ(dsp.click.noise_env, 0.0);
  vq::voice_set_param(dsp, kParamClickOnOff, 1.0);
  for (const double k : run(dsp.click, 500))
    ASSERT_EQ(k, 0.0);
  // Active (here still fading in) at the next note start: the click starts.
  vq::voice_reset(dsp);
  vq::voice_note_start(dsp);
  EXPECT_EQ(dsp.click.noise_env, 1.0);
  EXPECT_EQ(dsp.click.sweep_env, 1.0);
  EXPECT_EQ(dsp.click.fm_env, 1.0);
}

TEST(ClickSection, SettingTheTypeSilencesARunningClick)
{
  for (uint64_t type : {0, 1, 2})
  {
    SCOPED_TRACE(type);
    vq::VoiceDsp dsp;
    dsp.click = started(type, 1.0);
    run(dsp.click, 50);
    ASSERT_GT(envelope_of(dsp.click, type), 0.0);
    // The same type again still clears it.
    vq::voice_set_param(dsp, kParamClickType, static_cast<double>(type));
    EXPECT_EQ(dsp.click.noise_env + dsp.click.sweep_env + dsp.click.fm_env, 0.0);
    for (const double k : run(dsp.click, 200))
      ASSERT_EQ(k, 0.0);
  }
}

TEST(ClickSection, ThroughTheEngineTheClickIsTheSameEveryNote)
{
  Engine* engine = engine_create(8);
  const std::pair<int, double> params[] = {
      {kParamMetalAmpVolume, 0.0}, {kParamNoiseVolume, 0.0}, {kParamClickOnOff, 1.0},  {kParamClickType, 0.0},
      {kParamClickVolume, 0.7},    {kParamClickDecay, 0.8},  {kParamMasterVolume, 1.0}};
  for (const auto& [index, value] : params)
    engine_set_param(engine, index, value, 0);
  std::vector<double> buffer(2 * 256);
  std::vector<double*> frames(256);
  for (size_t i = 0; i < frames.size(); ++i)
    frames[i] = &buffer[2 * i];
  auto note = [&]
  {
    engine_note_on(engine, 60, 100, 0);
    std::vector<double> out;
    for (int block = 0; block < 16; ++block)
    {
      engine_process(engine, frames.data(), 44100, 256);
      out.insert(out.end(), buffer.begin(), buffer.end());
    }
    return out;
  };
  note(); // lets the switch finish fading in and the master volume settle
  const std::vector<double> second = note();
  const std::vector<double> third = note();
  EXPECT_EQ(second, third);
  double peak = 0.0;
  for (const double v : second)
    peak = std::fmax(peak, std::fabs(v));
  EXPECT_GT(peak, 0.01);
  engine_destroy(engine);
}

TEST(ClickSection, ThroughTheEngineASwitchTurnedOnMidNoteWaitsForTheNextNote)
{
  Engine* engine = engine_create(8);
  for (const auto& [index, value] : std::initializer_list<std::pair<int, double>>{{kParamMetalAmpVolume, 0.0},
                                                                                  {kParamNoiseVolume, 0.0},
                                                                                  {kParamClickOnOff, 0.0},
                                                                                  {kParamClickType, 1.0},
                                                                                  {kParamClickVolume, 1.0},
                                                                                  {kParamClickDecay, 1.0},
                                                                                  {kParamMasterVolume, 1.0}})
    engine_set_param(engine, index, value, 0);
  std::vector<double> buffer(2 * 64);
  std::vector<double*> frames(64);
  for (size_t i = 0; i < frames.size(); ++i)
    frames[i] = &buffer[2 * i];
  auto peak_of_blocks = [&](int blocks)
  {
    double peak = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
      engine_process(engine, frames.data(), 44100, 64);
      for (const double v : buffer)
        peak = std::fmax(peak, std::fabs(v));
    }
    return peak;
  };
  engine_note_on(engine, 60, 100, 0);
  EXPECT_EQ(peak_of_blocks(2), 0.0);
  engine_set_param(engine, kParamClickOnOff, 1.0, 0);
  EXPECT_EQ(peak_of_blocks(20), 0.0);
  engine_note_on(engine, 60, 100, 0);
  EXPECT_GT(peak_of_blocks(20), 0.05);
  engine_destroy(engine);
}

// The first frames of a click of every type, with both smoothers still gliding toward their targets
// so that the order of the smoother and envelope steps shows, against the formulas worked out apart
// from the section's code. The noise type's draws come from a generator at the same seed. The
// reference raises the tone to its powers in its own order, so the comparison allows a few rounding
// steps.
TEST(ClickSection, FirstFramesOfEveryTypeFollowTheFormulas)
{
  for (uint64_t type : {0, 1, 2, 5})
  {
    SCOPED_TRACE(testing::Message() << "type " << type);
    vq::ClickSection c = started(type, 0.4, 0.9, 0.7);
    c.volume_smoothed.value = 0.3;
    c.tone_smoothed.value = 0.2;
    ref::Click expected(type, 0.4, 0.9, 0.7);
    expected.vol = 0.3;
    expected.tone = 0.2;
    ondrel::Random draws;
    draws.seed(0);
    double energy = 0.0;
    // Decay 0.4 ends the envelope after 882 samples; the sweep's filter rings on after it.
    for (int n = 0; n < 1000; ++n)
    {
      const double got = vq::click_step(c, kRate);
      const double want = expected.step(type == 0 ? draws.uniform01() : 0.0, kRate);
      ASSERT_NEAR(got, want, 1e-12 * (1.0 + std::fabs(want))) << "frame " << n;
      energy += want * want;
    }
    EXPECT_GT(energy, 1.0);
  }
}
