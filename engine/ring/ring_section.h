// The global chain's ring stage: five feedback lines shared by four ring characters (chime, clang,
// clatter, jangle), with smoothed tone, length and volume.
#pragma once

#include <array>
#include <cstdint>

#include "Ondrel/blocks/fixed_size_delay.h"
#include "Ondrel/blocks/smoother.h"
#include "Ondrel/blocks/stereo.h"

namespace vq
{

struct RingSection
{
  // The lines hold this many samples whatever the rate, so the ring's delays change with the rate.
  static constexpr uint64_t kLineLength = 1024;
  static constexpr int kLineCount = 5;
  // Types at or above this give silence and leave the lines untouched.
  static constexpr uint64_t kTypeCount = 4;

  ondrel::Smoother vol_smoothed;
  ondrel::Smoother length_smoothed;
  ondrel::Smoother tone_smoothed;
  std::array<ondrel::FixedSizeDelay, kLineCount> lines;
  double tone = 0.0;   // kParamRingTone
  double length = 0.0; // kParamRingLength
  double vol = 0.0;    // kParamRingVol
  uint64_t type = 0;   // kParamRingType: 0 chime, 1 clang, 2 clatter, 3 jangle

  // The line offsets of the last frame, reused while the type's constants, T and the rate are
  // unchanged (a settled tone), which saves five divisions per frame.
  struct OffsetCache
  {
    const void* constants = nullptr;
    double T = 0.0;
    double rate = 0.0;
    std::array<uint64_t, kLineCount> offsets{};
  } offset_cache;

  // Frames in a row that wrote nothing but +0.0 into the lines (counted by the global chain, which
  // skips exact silence); at kLineLength or more every line holds +0.0. Fresh lines are silent.
  uint64_t quiet_frames = kLineLength;

  // Sizes every line; the only allocation the section ever makes.
  RingSection();

  bool lines_silent() const { return quiet_frames >= kLineLength; }

  // [audio-thread] Moves every line on by `frames` steps without writing: what that many steps of +0.0
  // input do to lines that hold only +0.0 and whose values are already what such a step leaves.
  void skip_silent_lines(uint64_t frames);

  // [audio-thread] One frame of the filter stage's output in, the ring's wet pair out (already
  // scaled by the smoothed volume and by 2). Runs whatever the ring switch says.
  ondrel::Stereo process(ondrel::Stereo y, double rate);

  // Silences the lines; smoothed values, targets and type stay.
  void reset();
};

// The four characters. tc is the cube of the smoothed tone; each returns the unscaled pair.
ondrel::Stereo ring_chime(RingSection& section, double left, double right, double tc, double length_smoothed,
                          double rate);
ondrel::Stereo ring_clang(RingSection& section, double left, double right, double tc, double length_smoothed,
                          double rate);
ondrel::Stereo ring_clatter(RingSection& section, double left, double right, double tc,
                            double length_smoothed, double rate);
ondrel::Stereo ring_jangle(RingSection& section, double left, double right, double tc, double length_smoothed,
                           double rate);

// One step of a ring line: the stored sum is the output, and the sample offset ahead of the write
// position (modulo the line) is fed back into the next step.
double ring_line_step(ondrel::FixedSizeDelay& line, double x, double h, uint64_t offset);

} // namespace vq
