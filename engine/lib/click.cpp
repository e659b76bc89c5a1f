#include "lib/click.h"

#include <cmath>

#include "Ondrel/blocks/exact_math.h"
#include "lib/metal.h"

namespace vq
{
namespace
{

// A straight fall from 1 to 0 in at most 50 ms; an ended envelope stays at 0.
void envelope_step(double& e, double decay, double sr)
{
  if (e == 0.0) return;
  const double t = ondrel::fmax(decay * 0.05, 0.0001);
  e = e - 1.0 / (t * sr);
  if (!(e >= 0.0)) e = 0.0;
}

// An ended envelope (exactly +0) shapes to +0, as pow gives it, without the call.
double shape(double e)
{
  if (e == 0.0 && !std::signbit(e)) return 0.0;
  return std::pow(e, 1.5);
}

// Soft saturation, odd and monotonic, close to y for small y.
double saturate(double y)
{
  const double y2 = y * y;
  return (y2 + 27.0) / (9.0 * y2 + 27.0) * y;
}

double noise_click(ClickSection& c, double vol_s, double tone_s, double sr)
{
  const double x = 2.0 * c.generator.uniform01() - 1.0;
  const double tone2 = tone_s * tone_s;
  const double y = c.noise_band_pass.band_pass(x, tone2 * tone2 * 20000.0 + 4000.0, 0.1, sr) * 100.0;
  const double z = c.noise_low_pass.low_pass(saturate(y), tone2 * tone_s * 20000.0 + 2000.0, 0.6, sr);
  envelope_step(c.noise_env, c.decay, sr);
  return shape(c.noise_env) * vol_s * z;
}

// An ended envelope stays at 0 until the next note start, which restarts the phases. Until then the fm
// click multiplies its finite oscillator by 0: running the oscillator could only change the sign of that
// zero, which no later stage can tell apart, so it rests (a non-finite volume still takes the full path,
// as it makes the product NaN).
bool oscillator_rests(double envelope, double vol_s)
{
  return envelope == 0.0 && std::isfinite(vol_s);
}

double sweep_click(ClickSection& c, double vol_s, double tone_s, double sr)
{
  envelope_step(c.sweep_env, c.decay, sr);
  const double p = shape(c.sweep_env);
  const double f = ((tone_s * 0.9 + 0.1) * 20000.0 - 600.0) * p + 600.0;
  const double dt = f / sr;
  // The plain ramp reads the phase before the step, the correction the phase after it.
  const double before = c.sweep_phase;
  c.sweep_phase = ondrel::fmod1(before + dt);
  const double saw = (2.0 * before - 1.0) - band_limit_correction(c.sweep_phase, dt);
  const double y = p * saw * 100.0;
  return c.sweep_low_pass.low_pass(vol_s * saturate(y) * 0.8, tone_s * tone_s * tone_s * 13000.0 + 2000.0,
                                   0.4, sr);
}

double fm_click(ClickSection& c, double vol_s, double tone_s, double sr)
{
  envelope_step(c.fm_env, c.decay, sr);
  if (oscillator_rests(c.fm_env, vol_s)) return 0.0;
  const double p = shape(c.fm_env);
  const double tone2 = tone_s * tone_s;

  const double dt_m = (tone2 * 19000.0 + 800.0) / sr;
  const double mod_before = c.fm_mod_phase;
  c.fm_mod_phase = ondrel::fmod1(mod_before + dt_m);
  const double m = (2.0 * mod_before - 1.0) - band_limit_correction(c.fm_mod_phase, dt_m);

  const double dt_c = (p * m + 1.0) * (tone2 * 16000.0 + 500.0) / sr;
  const double phi = c.fm_carrier_phase;
  const double square = band_limited_square(phi, dt_c);
  c.fm_carrier_phase = ondrel::fmod1(phi + dt_c);
  return vol_s * square * p * p * 3.0;
}

} // namespace

void click_reset(ClickSection& c)
{
  c.noise_env = 0.0;
  c.noise_band_pass.clear();
  c.noise_low_pass.clear();
  c.generator.seed(c.seed);
  c.sweep_env = 0.0;
  c.sweep_phase = 0.0;
  // Cleared with the rest so that a note's sweep never starts from what the previous sweep left.
  c.sweep_low_pass.clear();
  c.fm_env = 0.0;
  c.fm_mod_phase = 0.0;
  c.fm_carrier_phase = 0.0;
}

void click_note_start(ClickSection& c, bool switch_active)
{
  if (switch_active)
  {
    c.noise_env = 1.0;
    c.sweep_env = 1.0;
    c.fm_env = 1.0;
    c.sweep_phase = 0.0;
  }
  else
  {
    // Envelopes at 0: turning the switch on during the note brings no click until the next one.
    click_reset(c);
  }
  c.fm_mod_phase = 0.0;
  c.fm_carrier_phase = 0.0;
}

double click_step(ClickSection& c, double sr)
{
  const double vol_s = c.volume_smoothed.step(c.volume);
  const double tone_s = c.tone_smoothed.step(c.tone);
  switch (c.type)
  {
  case kClickNoise:
    return noise_click(c, vol_s, tone_s, sr);
  case kClickSweep:
    return sweep_click(c, vol_s, tone_s, sr);
  default:
    return fm_click(c, vol_s, tone_s, sr);
  }
}

} // namespace vq
