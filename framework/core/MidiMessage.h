// The framework's records of one short MIDI message and one system-exclusive message.
#pragma once

#include <cstdint>

#include "IPlugConstants.h"

namespace iplug
{

// One short MIDI message: the frame within the current block at which it takes effect, then the status byte
// and the two data bytes. Exactly 8 bytes, so it crosses thread queues by plain copy.
struct MidiMessage
{
  int32_t mOffset = 0;
  uint8_t mStatus = 0;
  uint8_t mData1 = 0;
  uint8_t mData2 = 0;

  // The kind of message in the high four bits of the status byte (0x8 note-off, 0x9 note-on, ...).
  int StatusKind() const { return mStatus >> 4; }
  // The channel 0 to 15 in the low four bits.
  int Channel() const { return mStatus & 0x0F; }
};

static_assert(sizeof(MidiMessage) == 8, "MidiMessage is 8 bytes: int32 offset, status, data1, data2");

// One system-exclusive message of at most kMaxSysExBytes bytes, stored inline so it needs no allocation.
struct SysExData
{
  int32_t mOffset = 0;
  int32_t mSize = 0;
  uint8_t mData[kMaxSysExBytes] = {};
};

} // namespace iplug
