// The operations the pipeline drives a voice's sound state with: render a block (starting a pending
// note), store a parameter, reset, and the sounding test.
#pragma once

#include <cstdint>

#include "Ondrel/poly/voice.h"
#include "lib/voice_dsp.h"

namespace vq
{

// [audio-thread] Adds the voice into frames; a pending note is started first and sounds from its
// offset. rate is the block's sample rate.
void voice_render(VoiceDsp& dsp, const ondrel::VoiceNote& note, double* const* frames, uint64_t n,
                  uint64_t rate);

// Stores one parameter value; indices the voice does not own are ignored. Recomputes nothing.
void voice_set_param(VoiceDsp& dsp, uint64_t index, double value);

// Silences the running sound state; keeps every setting, switch and the note's frequency and velocity.
void voice_reset(VoiceDsp& dsp);

// Prepares a new note: full envelopes, cleared filters and phases, smoothers at their targets.
void voice_note_start(VoiceDsp& dsp);

// True while the metal or the noise envelope is above 0.
bool voice_is_sounding(const VoiceDsp& dsp);

// 13.75 * 2^((k - 9) / 12) Hz, the note read as an unsigned 64-bit number.
double note_frequency(int64_t note);

// The metal tone's base frequency for the voice's current pitch source.
double base_frequency(const VoiceDsp& dsp);

} // namespace vq
