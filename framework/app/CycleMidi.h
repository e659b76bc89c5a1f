// MIDI that an input hands over inside the audio cycle, each message stamped with the frame it belongs at,
// kept in order until the slice that holds that frame is rendered.
#pragma once

#include "MidiMessage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iplug
{

// Only the thread that renders touches it: the input that fills it runs in the same cycle, before the audio.
class CycleMidi
{
public:
  // Room for `capacity` messages, made here. [ui-thread]
  explicit CycleMidi(size_t capacity);

  // Keeps one short message for frame `frame` of the rendered frames' count; a stamp before the last one kept
  // is moved up to it, so the order of arrival holds. False when there is no room. [audio-thread] No
  // allocation.
  bool Push(uint64_t frame, uint8_t status, uint8_t data1, uint8_t data2);
  // The messages due before `start + nFrames`, at their offsets from `start` (those due earlier at 0); valid
  // until the next Push. [audio-thread]
  int TakeSlice(uint64_t start, int nFrames, const MidiMessage*& messages);

private:
  std::vector<MidiMessage> mMessages;
  std::vector<uint64_t> mFrames;
  size_t mHead = 0;
  size_t mCount = 0;
};

} // namespace iplug
