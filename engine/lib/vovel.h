// The vovel section of a voice: four formant filters per channel whose positions follow a tone
// setting and a per-note attack-decay envelope.
#pragma once

#include <array>
#include <cstdint>

#include "Ondrel/blocks/exact_math.h"
#include "Ondrel/blocks/stereo.h"
#include "Ondrel/blocks/svf.h"

namespace vq
{

enum VovelType : uint64_t
{
  kVovelHoot = 0,
  kVovelHoller = 1,
  kVovelWail = 2,
  kVovelYell = 3, // and every larger value
};

// One channel's formant filters: a low-pass at F1, band-passes at F2 and F3, a high-pass at F4.
struct VovelChannel
{
  ondrel::Svf low_pass_1;
  ondrel::Svf band_pass_2;
  ondrel::Svf band_pass_3;
  ondrel::Svf high_pass_4;
  double smoothed_out = 0.0; // the one-pole output state that F5 drives
};

struct VovelSection
{
  uint64_t type = 0;       // kParamVovelType: hoot, holler, wail, yell (and above)
  double tone = 0.0;       // kParamVovelTone
  double env_amount = 0.0; // kParamVovelEnv
  double decay = 0.0;      // kParamVovelDecay
  double attack = 0.0;     // kParamVovelAttack

  VovelChannel left;
  VovelChannel right;
  // F1 to F5 in Hz, shared by both channels. Never reset after creation: they glide across notes.
  std::array<double, 5> formants{};
  double envelope = 0.0;
  bool attacking = true;
};

// [audio-thread] Clears filters and output smoothers and restarts the envelope's attack (voice reset
// and every note start); the formant frequencies carry over.
void vovel_reset(VovelSection& vovel);

// What the section's samples share within one block: the envelope's steps, the formants' glide factor
// and the filters' quality follow settings and the rate only.
struct VovelBlock
{
  double sr;
  double attack_step;
  double decay_step;
  double glide; // share of the target each formant moves per sample
  double q;
};

VovelBlock vovel_block(const VovelSection& vovel, double sr);

// [audio-thread] One sample of the section's wet signal for input x. No allocation.
ondrel::Stereo vovel_render(VovelSection& vovel, const VovelBlock& block, ondrel::Stereo x);

// One sample on its own block: vovel_block then vovel_render.
ondrel::Stereo vovel_render(VovelSection& vovel, ondrel::Stereo x, double sr);

// The formant position for the current envelope and settings, as vovel_render computes it.
inline double vovel_position(const VovelSection& v)
{
  switch (v.type)
  {
  case kVovelHoot: // deliberately unlimited: hoot's formants may sit below their resting place
    return v.envelope * v.env_amount * 1.5 + v.tone * 1.5 - 0.5;
  case kVovelHoller:
    return ondrel::fmax(v.envelope * v.env_amount * 1.3 + v.tone * 1.3 - 0.5, 0.0);
  default:
    return ondrel::fmax(v.envelope * v.env_amount * 1.5 + v.tone * 1.5 - 0.5, 0.0);
  }
}

// The five formant targets in Hz for position p and a type.
inline std::array<double, 5> vovel_targets(uint64_t type, double p)
{
  switch (type)
  {
  case kVovelHoot:
    return {250.0 * p + 400.0, 280.0 * p + 800.0, 50.0 * p + 2600.0, 100.0 * p + 2800.0, 8000.0 * p + 7000.0};
  case kVovelHoller: // the fifth is not used by holler and keeps its value
    return {1220.0 * p + 650.0, 1750.0 * p + 1080.0, 600.0 * p + 2650.0, 640.0 * p + 2900.0, 0.0};
  case kVovelWail:
    return {300.0 * p + 300.0, 600.0 * p + 600.0, 1000.0 * p + 1000.0, 2000.0 * p + 2000.0,
            12000.0 * p + 8000.0};
  default:
    return {300.0 * p + 400.0, 600.0 * p + 600.0, 1000.0 * p + 1000.0, 2000.0 * p + 1500.0,
            12000.0 * p + 4000.0};
  }
}

// The output smoother's coefficient for F5 at rate sr, held where the one-pole stays stable.
double vovel_output_coefficient(double f5, double sr);

} // namespace vq
