// The ring modulator of a voice: the tonal path times a table sine whose frequency follows a smoothed
// setting.
#pragma once

#include "Ondrel/blocks/smoother.h"
#include "Ondrel/blocks/stereo.h"
#include "lib/sine_table.h"

namespace vq
{

struct RingMod
{
  // Neither snapped nor cleared at a note start: it glides on across notes.
  ondrel::Smoother smoothed;
  double target = 1.0; // kParamRingMod
  SineTable sine;      // its phase is the oscillator's
};

// [audio-thread] Returns the oscillator to the start of its cycle (voice reset and every note start).
void ring_mod_reset(RingMod& ring_mod);

// [audio-thread] One sample of the modulated (wet) signal for input y; the oscillator runs whether or
// not the voice passes the result. No allocation.
ondrel::Stereo ring_mod_step(RingMod& ring_mod, ondrel::Stereo y, double sr);

// The phase after advancing phase by increment, kept in [0, 1) whatever the increment.
double ring_mod_advance(double phase, double increment);

} // namespace vq
