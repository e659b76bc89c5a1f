// The voice: amplitude envelopes, velocity modes, note and base frequencies, note start and reset, and
// the first frames of a note against the formulas.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Ondrel/blocks/random.h"
#include "engine.h"
#include "lib/envelope.h"
#include "lib/voice.h"
#include "reference_dsp.h"

using vq::AmpEnvelope;
using vq::VoiceDsp;

namespace
{

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(Envelope, FallsInAStraightLine)
{
  AmpEnvelope env{1.0, 0.5, 0.0};
  for (int i = 0; i < 100; ++i)
    vq::envelope_step(env, 1.0, 44100.0);
  EXPECT_NEAR(env.value, 1.0 - 100.0 / 35280.0, 1e-12);

  // The whole fall takes decay^4 * 12 + 0.05 seconds.
  const struct
  {
    double decay;
    double factor;
    double seconds;
  } cases[] = {{0.0, 1.0, 0.05}, {0.5, 1.0, 0.8}, {1.0, 1.0, 12.05}, {1.0, 0.0, 0.05}, {0.5, 2.0, 1.55}};
  for (const auto& c : cases)
  {
    AmpEnvelope e{1.0, c.decay, 0.0};
    const double rate = 8000.0;
    int steps = 0;
    while (e.value > 0.0 && steps < 1000000)
    {
      vq::envelope_step(e, c.factor, rate);
      ++steps;
    }
    EXPECT_NEAR(steps / rate, c.seconds, 1.5 / rate) << c.decay << " x" << c.factor;
  }
}

TEST(Envelope, NonFiniteAndNegativeRules)
{
  const struct
  {
    double value;
    double decay;
    double rate;
    double expected;
  } cases[] = {
      {0.0, 0.5, 44100.0, 0.0},                          // ended stays ended
      {0.0, kNan, 0.0, 0.0},                             // even with nonsense settings
      {1.0, kNan, 44100.0, 1.0 - 1.0 / 4.41},            // a NaN decay falls in 0.0001 s
      {0.0001, 0.0, 44100.0, 0.0},                       // would go below 0
      {1.0, 0.0, 1.0, 0.0},                              // one sample per second: straight to 0
      {kNan, 0.5, 44100.0, 0.0},                         // a NaN value heals at the next step
      {1.0, 0.5, 0.0, 0.0},                              // rate 0: an infinite step ends it
      {1.0, kInf, 44100.0, 1.0},                         // an endless decay never moves
      {0.5, -0.5, 44100.0, 0.5 - 1.0 / (0.8 * 44100.0)}, // the fourth power hides the sign
  };
  for (const auto& c : cases)
  {
    AmpEnvelope e{c.value, c.decay, 0.0};
    vq::envelope_step(e, 1.0, c.rate);
    EXPECT_NEAR(e.value, c.expected, 1e-12) << c.value << " " << c.decay << " " << c.rate;
    EXPECT_FALSE(std::isnan(e.value));
    EXPECT_GE(e.value, 0.0);
  }
}

TEST(Envelope, CurveExponents)
{
  const struct
  {
    double u;
    double metal;
    double noise;
  } cases[] = {{0.0, 1.0, 1.0}, {0.5, 2.2258, 1.8571}, {1.0, 7.3333, 4.0}};
  for (const auto& c : cases)
  {
    EXPECT_NEAR(vq::metal_curve_exponent(c.u), c.metal, 1e-4);
    EXPECT_NEAR(vq::noise_curve_exponent(c.u), c.noise, 1e-4);
  }
  EXPECT_EQ(vq::metal_curve_exponent(0.0), 1.0);
}

TEST(Voice, BaseFrequency)
{
  const struct
  {
    bool note_in;
    int note;
    double pitch;
    double expected;
  } cases[] = {
      {true, 69, 0.0, 3520.0},   {true, 35, 0.0, 500.0},    {true, 0, 0.0, 500.0},
      {true, 36, 0.0, 523.2511}, {true, 100, 0.0, 20000.0}, {true, 127, 0.0, 20000.0},
      {true, -1, 0.0, 20000.0}, // a negative note reads as a huge unsigned one
      {false, 69, 0.0, 900.0},   {false, 10, 0.5, 5675.0},  {false, 127, 1.0, 20000.0},
  };
  for (const auto& c : cases)
  {
    VoiceDsp dsp;
    dsp.note_in = c.note_in;
    dsp.pitch = c.pitch;
    dsp.note_frequency = vq::note_frequency(c.note);
    EXPECT_NEAR(vq::base_frequency(dsp), c.expected, 1e-4) << c.note_in << " " << c.note << " " << c.pitch;
  }
  EXPECT_EQ(vq::note_frequency(69), 440.0);
  EXPECT_NEAR(vq::note_frequency(60), 261.6256, 1e-4);
}

namespace
{

// Renders n samples of a fresh note on one voice with the given velocity mode and byte.
struct VoiceRun
{
  VoiceDsp dsp;
  std::vector<double> data;
  std::vector<double*> frames;

  VoiceRun(int mode, int velocity_byte, int n, int offset = 0)
      : data(2 * static_cast<size_t>(n), 0.0), frames(static_cast<size_t>(n))
  {
    for (int i = 0; i < n; ++i)
      frames[static_cast<size_t>(i)] = &data[2 * static_cast<size_t>(i)];
    const struct
    {
      int index;
      double value;
    } values[] = {{kParamMetalAmpVolume, 0.8}, {kParamMetalAmpDecay, 0.5},    {kParamMetalTone, 0.6},
                  {kParamMetalMod, 0.4},       {kParamMetalFilterFreq, 0.4},  {kParamMetalFilterWidth, 0.8},
                  {kParamNoiseAmpDecay, 0.4},  {kParamVelocity, double(mode)}};
    for (const auto& v : values)
      vq::voice_set_param(dsp, static_cast<uint64_t>(v.index), v.value);
    ondrel::VoiceNote note{ondrel::VoiceState::NoteOnPending, 60, velocity_byte * 0.0078125, offset};
    vq::voice_render(dsp, note, frames.data(), static_cast<uint64_t>(n), 44100);
  }
};

} // namespace

TEST(Voice, VelocityModes)
{
  const int n = 2000;
  const VoiceRun plain(0, 100, n);
  // Byte 64 gives 2v = 1: every mode but "tone" renders as mode 0.
  for (int mode : {0, 1, 3, 4, 5, 6, 9})
  {
    VoiceRun r(mode, 64, n);
    EXPECT_EQ(r.data, plain.data) << "mode " << mode;
  }
  EXPECT_NE(VoiceRun(2, 64, n).data, plain.data);
  EXPECT_EQ(VoiceRun(2, 128, n).data, plain.data); // tone factor v = 1

  // Velocity 0 in mode 0 is an ordinary note.
  EXPECT_EQ(VoiceRun(0, 0, n).data, plain.data);
  // Mode 1 with velocity 0: exactly silent while the envelopes still run.
  VoiceRun silent(1, 0, n);
  for (double v : silent.data)
    ASSERT_EQ(v, 0.0);
  EXPECT_TRUE(vq::voice_is_sounding(silent.dsp));
  // Mode 1 with byte 127 scales the output by 2v.
  VoiceRun loud(1, 127, n);
  for (size_t i = 0; i < loud.data.size(); ++i)
    ASSERT_EQ(loud.data[i], plain.data[i] * 1.984375);

  // Mode 3 with velocity 0: the metal envelope falls in 0.05 s whatever the decay; the noise one not.
  VoiceRun fast(3, 0, 2205);
  EXPECT_NEAR(fast.dsp.metal_env.value, 0.0, 1e-9);
  EXPECT_GT(fast.dsp.noise_env.value, 0.5);
  VoiceRun fast_noise(4, 0, 2205);
  EXPECT_NEAR(fast_noise.dsp.noise_env.value, 0.0, 1e-9);
  EXPECT_GT(fast_noise.dsp.metal_env.value, 0.5);
  VoiceRun both(5, 0, 2205);
  EXPECT_NEAR(both.dsp.noise_env.value + both.dsp.metal_env.value, 0.0, 1e-9);
  VoiceRun none(6, 0, 2205);
  EXPECT_GT(none.dsp.noise_env.value, 0.5);
  EXPECT_GT(none.dsp.metal_env.value, 0.5);
}

TEST(Voice, NoteStartWithOffset)
{
  VoiceRun r(0, 100, 4, 2);
  EXPECT_EQ(r.data[0], 0.0);
  EXPECT_EQ(r.data[1], 0.0);
  EXPECT_EQ(r.data[2], 0.0);
  EXPECT_EQ(r.data[3], 0.0);
  // Two samples rendered: both envelopes took two steps.
  EXPECT_NEAR(r.dsp.metal_env.value, 1.0 - 2.0 / 35280.0, 1e-12);
  // Frames before the offset are never written, frames from it on are added to.
  VoiceRun later(0, 100, 8, 2);
  EXPECT_NE(later.data[2 * 3], 0.0);
}

TEST(Voice, NoteStartSnapsAndResetClears)
{
  VoiceDsp dsp;
  vq::voice_set_param(dsp, kParamMetalAmpVolume, 0.7);
  vq::voice_set_param(dsp, kParamMetalTone, 0.3);
  vq::voice_set_param(dsp, kParamMetalMod, 0.2);
  vq::voice_set_param(dsp, kParamClickVolume, 0.6);
  vq::voice_set_param(dsp, kParamClickTone, 0.1);
  dsp.ring_mod.smoothed.value = 0.25;
  dsp.metal.phases[3] = 0.4;
  dsp.metal.filter[2] = 0.1;
  dsp.metal.feedback = 0.5;
  vq::voice_reset(dsp);
  vq::voice_note_start(dsp);
  EXPECT_EQ(dsp.metal_env.value, 1.0);
  EXPECT_EQ(dsp.noise_env.value, 1.0);
  EXPECT_EQ(dsp.metal.volume_smoothed.value, 0.7);
  EXPECT_EQ(dsp.metal.tone_smoothed.value, 0.3);
  EXPECT_EQ(dsp.metal.mod_smoothed.value, 0.2);
  EXPECT_EQ(dsp.click.volume_smoothed.value, 0.6);
  EXPECT_EQ(dsp.click.tone_smoothed.value, 0.1);
  EXPECT_EQ(dsp.ring_mod.smoothed.value, 0.25) << "the ring-mod glide carries across notes";
  EXPECT_EQ(dsp.metal.phases[3], 0.0);
  EXPECT_EQ(dsp.metal.filter[2], 0.0);
  EXPECT_EQ(dsp.metal.feedback, 0.0);

  vq::voice_reset(dsp);
  EXPECT_FALSE(vq::voice_is_sounding(dsp));
  EXPECT_EQ(dsp.metal.volume_smoothed.value, 0.0);
  EXPECT_EQ(dsp.click.volume_smoothed.value, 0.6) << "the click smoothers survive a reset";
  EXPECT_EQ(dsp.metal.volume, 0.7) << "targets survive a reset";
}

TEST(Voice, SoundingTest)
{
  const struct
  {
    double metal;
    double noise;
    bool sounding;
  } cases[] = {{0, 0, false}, {0.1, 0, true}, {0, 0.1, true}, {kNan, 0, false}, {kNan, 0.2, true}};
  for (const auto& c : cases)
  {
    VoiceDsp dsp;
    dsp.metal_env.value = c.metal;
    dsp.noise_env.value = c.noise;
    EXPECT_EQ(vq::voice_is_sounding(dsp), c.sounding);
  }
}

TEST(Voice, ARetriggeredNoteSoundsTheSame)
{
  // Everything a note start must restart: phases, filters, envelopes, noise players, the click.
  // The vovel formants and the ring-mod glide carry across notes by design, so both are off here.
  VoiceDsp dsp;
  const struct
  {
    int index;
    double value;
  } values[] = {{kParamMetalType, 3},          {kParamMetalAmpVolume, 0.5},  {kParamMetalAmpDecay, 0.3},
                {kParamMetalTone, 0.7},        {kParamMetalMod, 0.6},        {kParamMetalFilterFreq, 0.4},
                {kParamMetalFilterWidth, 0.6}, {kParamNoiseType, 2},         {kParamNoiseVolume, 0.3},
                {kParamNoiseAmpDecay, 0.3},    {kParamNoiseFilterFreq, 0.5}, {kParamNoiseFilterWidth, 0.5},
                {kParamClickOnOff, 1},         {kParamClickType, 0},         {kParamClickVolume, 0.6},
                {kParamClickTone, 0.5},        {kParamClickDecay, 0.6},      {kParamVelocity, 1}};
  for (const auto& v : values)
    vq::voice_set_param(dsp, static_cast<uint64_t>(v.index), v.value);

  const int n = 8192;
  auto render_note = [&](int note)
  {
    std::vector<double> data(2 * n, 0.0);
    std::vector<double*> frames(n);
    for (int i = 0; i < n; ++i)
      frames[static_cast<size_t>(i)] = &data[2 * static_cast<size_t>(i)];
    ondrel::VoiceNote start{ondrel::VoiceState::NoteOnPending, note, 0.75, 0};
    vq::voice_render(dsp, start, frames.data(), n, 48000);
    ondrel::VoiceNote playing{ondrel::VoiceState::Playing, note, 0.75, 0};
    vq::voice_render(dsp, playing, frames.data(), n, 48000); // keeps adding: the tail of the note
    return data;
  };
  render_note(50); // lets the click switch finish its fade-in
  const std::vector<double> first = render_note(64);
  render_note(40); // a different note in between leaves its own state behind
  const std::vector<double> again = render_note(64);
  EXPECT_EQ(first, again);
  bool any = false;
  for (double v : first)
    any = any || v != 0.0;
  EXPECT_TRUE(any);
}

// The first frames of a note for every metal type, each with a click type, against the formulas
// worked out apart from the voice's code: per sample the metal envelope steps and is shaped, the metal
// smoothers step, the metal pair follows from them, and the click adds 2k to both channels. The
// targets change after the first frame, so the smoothers glide while the envelopes fall and the
// order of the steps within a sample shows. The noise volume is 0 and the vovel and ring-mod
// switches are off, so the metal pair passes as it is.
TEST(Voice, FirstFramesOfANoteFollowTheMetalAndClickFormulas)
{
  const int frames_per_note = 600;
  for (uint64_t metal_type = 0; metal_type < 6; ++metal_type)
  {
    const uint64_t click_type = metal_type % 3;
    SCOPED_TRACE(testing::Message() << "metal type " << metal_type << " click type " << click_type);
    VoiceDsp dsp;
    const struct
    {
      int index;
      double value;
    } values[] = {
        {kParamMetalType, double(metal_type)},
        {kParamMetalAmpVolume, 0.8},
        {kParamMetalAmpDecay, 0.3},
        {kParamMetalAmpCurve, 0.4},
        {kParamMetalWidth, 0.9},
        {kParamMetalTone, 0.3},
        {kParamMetalMod, 0.5},
        {kParamMetalFilterFreq, 0.35},
        {kParamMetalFilterWidth, 0.3},
        {kParamMetalFilterEnvDepth, 0.4},
        {kParamNoiseVolume, 0.0},
        {kParamNoiseAmpDecay, 0.2},
        {kParamClickType, double(click_type)},
        {kParamClickVolume, 0.8},
        {kParamClickTone, 0.6},
        {kParamClickDecay, 0.5},
        {kParamVelocity, 0.0},
        {kParamNoteIn, 1.0},
    };
    for (const auto& v : values)
      vq::voice_set_param(dsp, static_cast<uint64_t>(v.index), v.value);
    dsp.click_switch.state = ondrel::SmoothSwitch::State::On;

    std::vector<double> data(2 * frames_per_note, 0.0);
    std::vector<double*> frames(frames_per_note);
    for (int i = 0; i < frames_per_note; ++i)
      frames[static_cast<size_t>(i)] = &data[2 * static_cast<size_t>(i)];
    // Note 69: 440 Hz, so the metal's base frequency is 8 × 440 = 3520 Hz.
    vq::voice_render(dsp, {ondrel::VoiceState::NoteOnPending, 69, 0.75, 0}, frames.data(), 1, 44100);
    vq::voice_set_param(dsp, kParamMetalAmpVolume, 0.5);
    vq::voice_set_param(dsp, kParamMetalTone, 0.7);
    vq::voice_set_param(dsp, kParamMetalMod, 0.1);
    vq::voice_set_param(dsp, kParamClickVolume, 0.3);
    vq::voice_set_param(dsp, kParamClickTone, 0.2);
    vq::voice_render(dsp, {ondrel::VoiceState::Playing, 69, 0.75, 0}, frames.data() + 1, frames_per_note - 1,
                     44100);

    const double sr = 44100.0;
    ref::Metal metal(metal_type, 0.9, 0.35, 0.3, 0.4);
    ref::Click click(click_type, 0.5, 0.8, 0.6);
    ondrel::Random draws;
    draws.seed(0);
    double env = 1.0;
    const double fall = 1.0 / ((0.3 * 0.3 * 0.3 * 0.3 * 12.0 + 0.05) * sr);
    const double exponent = 1.0 / (0.5 - 0.4 * 0.95 * 0.8 * 0.5) - 1.0;
    double vol_t = 0.8, tone_t = 0.3, mod_t = 0.5;
    double vol = vol_t, tone = tone_t, mod = mod_t;
    for (int n = 0; n < frames_per_note; ++n)
    {
      if (n == 1)
      {
        vol_t = 0.5;
        tone_t = 0.7;
        mod_t = 0.1;
        click.vol_target = 0.3;
        click.tone_target = 0.2;
      }
      env = env - fall;
      const double e_m = std::pow(env, exponent);
      vol = vol * 0.98 + vol_t * 0.02;
      tone = tone * 0.98 + tone_t * 0.02;
      mod = mod * 0.98 + mod_t * 0.02;
      const ref::Pair m = metal.step(3520.0, e_m, vol, tone, mod, 1.0, sr);
      const double k = click.step(click_type == 0 ? draws.uniform01() : 0.0, sr);
      const double want_l = 2.0 * k + m.l, want_r = 2.0 * k + m.r;
      ASSERT_NEAR(data[2 * n], want_l, 1e-12 * (1.0 + std::fabs(want_l))) << "frame " << n;
      ASSERT_NEAR(data[2 * n + 1], want_r, 1e-12 * (1.0 + std::fabs(want_r))) << "frame " << n;
    }
  }
}
