// The click section of a voice: a short attack transient (filtered noise, a falling sweep or an FM
// square), each type with its own fast envelope.
#pragma once

#include <cstdint>

#include "Ondrel/blocks/random.h"
#include "Ondrel/blocks/smoother.h"
#include "Ondrel/blocks/svf.h"

namespace vq
{

enum ClickType : uint64_t
{
  kClickNoise = 0,
  kClickSweep = 1,
  kClickFm = 2, // and every larger value
};

struct ClickSection
{
  // Type 0: generator noise through a band-pass, a saturator and a low-pass.
  double noise_env = 0.0;
  ondrel::Svf noise_band_pass;
  ondrel::Svf noise_low_pass;
  ondrel::Random generator;
  uint64_t seed = 0; // fixed: every note's noise click is the same sequence
  // Type 1: a band-limited saw falling from the tone's frequency to 600 Hz.
  double sweep_env = 0.0;
  double sweep_phase = 0.0;
  ondrel::Svf sweep_low_pass;
  // Type 2: a band-limited square frequency-modulated by a band-limited saw.
  double fm_env = 0.0;
  double fm_mod_phase = 0.0;
  double fm_carrier_phase = 0.0;

  ondrel::Smoother volume_smoothed;
  ondrel::Smoother tone_smoothed;
  uint64_t type = 0;   // kParamClickType: 0 noise, 1 sweep, 2 and above fm
  double tone = 0.0;   // kParamClickTone, target
  double decay = 0.0;  // kParamClickDecay
  double volume = 0.0; // kParamClickVolume, target
};

// [audio-thread] Clears the running state (envelopes, phases, filters, generator back to its seed);
// keeps the smoothers, targets and type. Run by the voice reset and by every set of the click type.
void click_reset(ClickSection& click);

// [audio-thread] The note start's part: with the switch active the envelopes start, otherwise the
// section stays cleared for the whole note. The voice snaps the smoothers itself.
void click_note_start(ClickSection& click, bool switch_active);

// [audio-thread] One sample: the mono click value k. Only the selected type's state moves; the
// smoothers step whatever the type. No allocation.
double click_step(ClickSection& click, double sr);

} // namespace vq
