// One voice of the polyphony pipeline: its note state across blocks and its sound state, driven
// through two operations the pipeline does not look inside.
#pragma once

#include <cstdint>

namespace ondrel
{

enum class VoiceState : uint8_t
{
  Idle = 0,             // free; not rendered
  Playing = 1,          // sounding, no note-off seen
  Releasing = 2,        // note-off seen; freed once the sound state stops sounding
  NoteOnPending = 3,    // a note-on waits for the next processed block
  NoteOffPending = 4,   // a note-off arrived while Playing
  NoteOnOffPending = 5, // a note-on and then its note-off arrived before the next block
};

// What the pipeline knows of a voice's note; the render operation reads it and never changes it.
struct VoiceNote
{
  VoiceState state = VoiceState::Idle;
  int64_t note = 0;           // the note number widened with its sign; read as unsigned for the frequency
  double velocity = 0.0;      // velocity byte / 128
  int64_t note_on_offset = 0; // frame of the next block a pending note starts at, compared as unsigned

  bool note_on_pending() const
  {
    return state == VoiceState::NoteOnPending || state == VoiceState::NoteOnOffPending;
  }
};

// The state a voice takes at the end of a processed block.
constexpr VoiceState settled(VoiceState s)
{
  switch (s)
  {
  case VoiceState::NoteOnPending:
    return VoiceState::Playing;
  case VoiceState::NoteOffPending:
  case VoiceState::NoteOnOffPending:
    return VoiceState::Releasing;
  default:
    return s;
  }
}

template <class Dsp> struct Voice
{
  // Adds the voice into frames 0..n-1 (from the note-on offset when a note starts); never overwrites.
  using Render = void (*)(Dsp& dsp, const VoiceNote& note, double* const* frames, uint64_t n, uint64_t rate);
  // True while the sound state still sounds; no side effects.
  using IsSounding = bool (*)(const Dsp& dsp);

  VoiceNote note;
  Dsp dsp;
  Render render = nullptr;
  IsSounding is_sounding = nullptr;
};

} // namespace ondrel
