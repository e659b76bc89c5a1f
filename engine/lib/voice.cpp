/*
 * Renders one voice. At a pending note on it resets the sections and starts the envelopes, then
 * computes the per-block values once (voice_block) and runs render_sample for each frame, adding
 * the result into the caller's frames. Each sample steps both envelopes and the metal smoothers
 * and mixes metal and noise. That mix passes through the vovel and ring-modulator switches, and
 * the switched click, which bypasses both, is added to it. voice_set_param only stores targets and
 * settings, which reach the sound at the next block or through the smoothers.
 */
#include "lib/voice.h"

#include <algorithm>
#include <cmath>

#include "engine.h"
#include "lib/convert.h"

namespace vq
{

using ondrel::Stereo;

namespace
{

double decay_factor(bool applies, double velocity)
{
  // Worked: velocity 0.5 gives 2 × 0.5 = 1, the same as when velocity does not apply.
  return applies ? 2.0 * velocity : 1.0;
}

bool metal_decay_follows_velocity(uint8_t mode)
{
  return mode == kVelocityMetalDecay || mode == kVelocityMetalNoiseDecay;
}

// 4 and 5 share the bits that 6 masks; 6 itself and 0 to 3 do not.
bool noise_decay_follows_velocity(uint8_t mode)
{
  return (mode & 6) == 4;
}

// What the samples of one block share: parameters, the note and the rate change only between blocks.
struct VoiceBlock
{
  double sr;
  double metal_fall; // what each envelope step takes off
  double noise_fall;
  double metal_exponent; // shaping exponents
  double noise_exponent;
  double tone_factor; // the velocity's share of the metal tone term
  double gain;        // the velocity's share of the output level
  MetalBlock metal;   // holds the base frequency b
  VovelBlock vovel;
};

// Designated initializers must follow VoiceBlock's member order, so a new field goes in
// declaration order.
VoiceBlock voice_block(const VoiceDsp& dsp, double sr)
{
  const uint8_t mode = dsp.velocity_mode;
  const double v = dsp.velocity;
  return {
      .sr = sr,
      .metal_fall = envelope_fall(dsp.metal_env, decay_factor(metal_decay_follows_velocity(mode), v), sr),
      .noise_fall = envelope_fall(dsp.noise_env, decay_factor(noise_decay_follows_velocity(mode), v), sr),
      .metal_exponent = metal_curve_exponent(dsp.metal_env.curve),
      .noise_exponent = noise_curve_exponent(dsp.noise_env.curve),
      .tone_factor = mode == kVelocityTone ? v : 1.0,
      .gain = mode == kVelocityVolume ? 2.0 * v : 1.0,
      .metal = metal_block(dsp.metal, base_frequency(dsp), sr),
      .vovel = vovel_block(dsp.vovel, sr),
  };
}

Stereo render_sample(VoiceDsp& dsp, VoiceBlock& block)
{
  const double sr = block.sr;
  // Each envelope steps before it is shaped, so the first sample after a note start is already one
  // step down from 1.
  envelope_step_by(dsp.metal_env, block.metal_fall);
  const double e_m = envelope_shape(dsp.metal_env.value, block.metal_exponent);
  envelope_step_by(dsp.noise_env, block.noise_fall);
  const double e_n = envelope_shape(dsp.noise_env.value, block.noise_exponent);

  MetalSection& metal = dsp.metal;
  // The smoothers must step before metal_sample, which requires it; their return values are
  // discarded here.
  metal.volume_smoothed.step(metal.volume);
  metal.tone_smoothed.step(metal.tone);
  metal.mod_smoothed.step(metal.mod);

  // metal section at the block's base frequency: metal_sample (MetalSection)
  const Stereo m = metal_sample(metal, block.metal, e_m, block.tone_factor, dsp.metal_env.value == 0.0);
  // noise section: noise_step (NoiseSection)
  const Stereo n = noise_step(dsp.noise, e_n, sr);
  const double g = block.gain;
  // click section: click_step (ClickSection), added beside the vovel and ring modulator
  const double k = click_step(dsp.click, sr);
  // When switched off, the click path goes to silence, not to a dry signal.
  const Stereo c = dsp.click_switch.step(Stereo::mono(2.0 * k), Stereo{});
  const Stereo x = m + n;
  // vovel section: vovel_render (VovelSection)
  const Stereo y = dsp.vovel_switch.step(vovel_render(dsp.vovel, block.vovel, x), x);
  // ring modulator: ring_mod_step (RingMod)
  const Stereo r = dsp.ring_mod_switch.step(ring_mod_step(dsp.ring_mod, y, sr), y);
  // The velocity gain scales the click and the tonal path alike.
  return {(c.l + r.l) * g, (c.r + r.r) * g};
}

} // namespace

double note_frequency(int64_t note)
{
  // Worked: note 69 gives 13.75 × 2^5 = 440 Hz; each 12 notes double it.
  const double k = static_cast<double>(static_cast<uint64_t>(note));
  return 13.75 * std::exp2((k - 9.0) / 12.0);
}

double base_frequency(const VoiceDsp& dsp)
{
  // Worked: note 69 gives 8 × 440 = 3520 Hz; note 24 (about 32.7 Hz, 262 Hz after ×8) rises to the
  // 500 Hz floor.
  if (dsp.note_in) return ondrel::fmin(ondrel::fmax(8.0 * dsp.note_frequency, 500.0), 20000.0);
  // Worked: pitch 0 gives 900 Hz, 0.5 gives 5675 Hz and 1 gives 20000 Hz.
  return dsp.pitch * dsp.pitch * 19100.0 + 900.0;
}

void voice_render(VoiceDsp& dsp, const ondrel::VoiceNote& note, double* const* frames, uint64_t n,
                  uint64_t rate)
{
  uint64_t first = 0;
  if (note.note_on_pending())
  {
    // Reset comes first, then note start, so the envelopes are set to 1 and the smoothers snapped
    // after the reset has cleared the sections.
    voice_reset(dsp);
    voice_note_start(dsp);
    // Set before voice_block below, which reads it through base_frequency.
    dsp.note_frequency = note_frequency(note.note);
    dsp.velocity = note.velocity;
    first = static_cast<uint64_t>(note.note_on_offset);
    // A negative offset reads as a huge one: the note waits for the next block.
    if (first >= n) return;
  }
  // Taken once per call, so a parameter change reaches these values only at the next call.
  VoiceBlock block = voice_block(dsp, static_cast<double>(rate));
  for (uint64_t i = first; i < n; ++i)
  {
    const Stereo s = render_sample(dsp, block);
    // Adds into frames rather than overwriting them, so what they already hold is kept and several
    // voices sum.
    frames[i][0] += s.l;
    frames[i][1] += s.r;
  }
}

void voice_set_param(VoiceDsp& dsp, uint64_t index, double value)
{
  // Unknown indices fall to default and are ignored.
  switch (index)
  {
  case kParamMetalType:
    dsp.metal.type = saturating_u64(value);
    break;
  case kParamMetalAmpVolume:
    dsp.metal.volume = value;
    break;
  case kParamMetalAmpDecay:
    dsp.metal_env.decay = value;
    break;
  case kParamMetalAmpCurve:
    dsp.metal_env.curve = value;
    break;
  case kParamMetalWidth:
    dsp.metal.width = value;
    break;
  case kParamMetalTone:
    dsp.metal.tone = value;
    break;
  case kParamMetalMod:
    dsp.metal.mod = value;
    break;
  case kParamMetalFilterFreq:
    dsp.metal.filter_freq = value;
    break;
  case kParamMetalFilterWidth:
    dsp.metal.filter_width = value;
    break;
  case kParamMetalFilterEnvDepth:
    dsp.metal.filter_env_depth = value;
    break;
  case kParamNoiseType:
    dsp.noise.type = saturating_u64(value);
    break;
  case kParamNoiseVolume:
    dsp.noise.volume = value;
    break;
  case kParamNoiseAmpDecay:
    dsp.noise_env.decay = value;
    break;
  case kParamNoiseAmpEnvCurve:
    dsp.noise_env.curve = value;
    break;
  case kParamNoiseStereoWidth:
    dsp.noise.width = value;
    break;
  case kParamNoiseFilterFreq:
    dsp.noise.filter_freq = value;
    break;
  case kParamNoiseFilterWidth:
    dsp.noise.filter_width = value;
    break;
  case kParamNoiseFilterEnvDepth:
    dsp.noise.filter_env_depth = value;
    break;
  case kParamClickOnOff:
    dsp.click_switch.set(is_on(value));
    break;
  case kParamClickType:
    dsp.click.type = saturating_u64(value);
    // Any set, even of the same type, silences a click in progress.
    click_reset(dsp.click);
    break;
  case kParamClickVolume:
    dsp.click.volume = value;
    break;
  case kParamClickTone:
    dsp.click.tone = value;
    break;
  case kParamClickDecay:
    dsp.click.decay = value;
    break;
  case kParamVovelOnOff:
    dsp.vovel_switch.set(is_on(value));
    break;
  case kParamVovelType:
    dsp.vovel.type = saturating_u64(value);
    break;
  case kParamVovelTone:
    dsp.vovel.tone = value;
    break;
  case kParamVovelEnv:
    dsp.vovel.env_amount = value;
    break;
  case kParamVovelAttack:
    dsp.vovel.attack = value;
    break;
  case kParamVovelDecay:
    dsp.vovel.decay = value;
    break;
  case kParamRingModOnOff:
    dsp.ring_mod_switch.set(is_on(value));
    break;
  case kParamRingMod:
    dsp.ring_mod.target = value;
    break;
  case kParamPitch:
    dsp.pitch = value;
    break;
  case kParamNoteIn:
    dsp.note_in = is_on(value);
    break;
  case kParamVelocity:
    // Clamped to kVelocityNone, so any larger value acts as kVelocityNone.
    dsp.velocity_mode = static_cast<uint8_t>(std::min<uint64_t>(saturating_u64(value), kVelocityNone));
    break;
  default:
    break;
  }
}

void voice_reset(VoiceDsp& dsp)
{
  metal_clear(dsp.metal);
  noise_reset(dsp.noise);
  // With both envelopes at 0, voice_is_sounding reports false until the next note start.
  dsp.metal_env.value = 0.0;
  dsp.noise_env.value = 0.0;
  ring_mod_reset(dsp.ring_mod);
  click_reset(dsp.click);
  vovel_reset(dsp.vovel);
}

void voice_note_start(VoiceDsp& dsp)
{
  dsp.metal_env.value = 1.0;
  metal_clear(dsp.metal);
  noise_reset(dsp.noise);
  // The click is told whether its switch is active at this moment.
  click_note_start(dsp.click, dsp.click_switch.is_active());
  dsp.noise_env.value = 1.0;
  vovel_reset(dsp.vovel);
  ring_mod_reset(dsp.ring_mod);
  // Snapping makes a note start at the current targets instead of gliding from the last note; the
  // ring modulator's smoother is left to glide.
  dsp.metal.tone_smoothed.snap(dsp.metal.tone);
  dsp.metal.volume_smoothed.snap(dsp.metal.volume);
  dsp.metal.mod_smoothed.snap(dsp.metal.mod);
  dsp.click.volume_smoothed.snap(dsp.click.volume);
  dsp.click.tone_smoothed.snap(dsp.click.tone);
}

bool voice_is_sounding(const VoiceDsp& dsp)
{
  return dsp.metal_env.value > 0.0 || dsp.noise_env.value > 0.0;
}

} // namespace vq
