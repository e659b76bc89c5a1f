// The global chain's resonance stage: the mono sum of the filter stage's output feeds one of four
// networks chosen by type, scaled by a smoothed volume.
#pragma once

#include <cstdint>

#include "Ondrel/blocks/smoother.h"
#include "Ondrel/blocks/stereo.h"
#include "lib/resonance_networks.h"

namespace vq
{

struct ResonanceSection
{
  // The rate the networks' all-pass lengths are taken at; they keep those lengths at every rate.
  static constexpr double kCreationRate = 44100.0;

  ResonanceDark dark;
  ResonanceTinny tinny;
  ResonanceRattly rattly;
  ResonanceRich rich; // type 3 and every other value
  ondrel::Smoother vol_smoothed;
  ondrel::Smoother decay_smoothed;
  ondrel::Smoother tone_smoothed;
  double tone = 0.0;  // kParamResonanceTone
  double decay = 0.0; // kParamResonanceDecay
  double vol = 0.0;   // kParamResonanceVol
  uint64_t type = 0;  // kParamResonanceType: 0 dark, 1 tinny, 2 rattly, 3 rich

  // Sizes every line; the only allocation the section ever makes.
  explicit ResonanceSection(double rate = kCreationRate);

  // [audio-thread] One frame of the filter stage's output in, the wet pair out (scaled by the
  // smoothed volume and by 2). Only the selected network advances; the others stay frozen.
  ondrel::Stereo process(ondrel::Stereo y, double rate);

  // Silences all four networks; smoothed values, targets and type stay. counted_quiet: see
  // ResonanceNetwork::reset.
  void reset(bool counted_quiet = false);
};

} // namespace vq
