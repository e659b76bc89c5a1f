// The polyphony pipeline: allocates voices to notes, keeps each voice's note state across blocks,
// renders the voices into a block and runs the global chain over it. It knows the voices' sound
// state and the chain only through the operations it is given.
#pragma once

#include <cstdint>
#include <vector>

#include "Ondrel/poly/voice.h"

namespace ondrel
{

template <class Dsp, class Chain> struct PolyPipeline
{
  using GlobalRender = void (*)(Chain& chain, double* const* frames, uint64_t n, uint64_t rate);
  using VoiceSetParam = void (*)(Dsp& dsp, uint64_t index, double value);
  using GlobalSetParam = void (*)(Chain& chain, uint64_t index, double value);
  using GlobalReset = void (*)(Chain& chain);
  using VoiceReset = void (*)(Dsp& dsp);

  std::vector<Voice<Dsp>> voices; // never empty
  Chain chain;
  GlobalRender global_render = nullptr;
  uint64_t round_robin = 0;
  VoiceSetParam voice_set_param = nullptr;
  GlobalSetParam global_set_param = nullptr;
  GlobalReset global_reset = nullptr;
  VoiceReset voice_reset = nullptr;
  bool steal = true;

  // Records a note-on on a voice; nothing sounds until the next process().
  void note_on(int32_t note, uint8_t velocity, int32_t offset)
  {
    const uint64_t count = voices.size();
    // Stored before the search so it advances even when the note is dropped.
    round_robin = (round_robin + 1) % count;
    const uint64_t start = round_robin;
    Voice<Dsp>* taken = nullptr;
    for (uint64_t i = 0; i < count; ++i)
    {
      Voice<Dsp>& v = voices[(start + i) % count];
      if (v.note.state == VoiceState::Idle)
      {
        taken = &v;
        break;
      }
    }
    if (taken == nullptr)
    {
      if (!steal) return;
      taken = &voices[start];
    }
    taken->note.state = VoiceState::NoteOnPending;
    taken->note.note = note;
    taken->note.velocity = velocity * 0.0078125;
    taken->note.note_on_offset = offset;
  }

  // Marks every voice holding the note; the note keeps sounding until its envelopes end.
  void note_off(int32_t note)
  {
    for (Voice<Dsp>& v : voices)
    {
      if (v.note.note != note) continue;
      if (v.note.state == VoiceState::Playing)
        v.note.state = VoiceState::NoteOffPending;
      else if (v.note.state == VoiceState::NoteOnPending)
        v.note.state = VoiceState::NoteOnOffPending;
    }
  }

  // Offers a value to the chain first, then to every voice; each ignores indices it does not own.
  void set_param(int32_t index, double value)
  {
    const uint64_t wide = static_cast<uint64_t>(static_cast<int64_t>(index));
    global_set_param(chain, wide, value);
    for (Voice<Dsp>& v : voices)
      voice_set_param(v.dsp, wide, value);
  }

  // Silences every voice's sound and the chain; note states, the counter and parameters stay.
  void reset()
  {
    for (Voice<Dsp>& v : voices)
      voice_reset(v.dsp);
    global_reset(chain);
  }

  // [audio-thread] Clears, renders, settles, frees and runs the chain. A block of 0 frames still
  // starts pending notes and settles voices.
  void process(double* const* frames, uint64_t n, uint64_t rate)
  {
    for (uint64_t i = 0; i < n; ++i)
    {
      frames[i][0] = 0.0;
      frames[i][1] = 0.0;
    }
    for (Voice<Dsp>& v : voices)
      if (v.note.state != VoiceState::Idle) v.render(v.dsp, v.note, frames, n, rate);
    for (Voice<Dsp>& v : voices)
      v.note.state = settled(v.note.state);
    // A voice that reached Releasing just now is tested in the same block.
    for (Voice<Dsp>& v : voices)
      if (v.note.state == VoiceState::Releasing && !v.is_sounding(v.dsp)) v.note.state = VoiceState::Idle;
    global_render(chain, frames, n, rate);
  }
};

} // namespace ondrel
