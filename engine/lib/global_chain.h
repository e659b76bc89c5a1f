// The engine's one stereo effect chain after the voices: filter, ring, resonance, drive, master
// volume and the output clamp, run in place over every frame of a block.
#pragma once

#include <array>
#include <cstdint>

#include "Ondrel/blocks/smooth_switch.h"
#include "Ondrel/blocks/smoother.h"
#include "Ondrel/blocks/stereo.h"
#include "Ondrel/blocks/svf.h"
#include "lib/chain_silence.h"
#include "lib/resonance_section.h"
#include "ring/ring_section.h"

namespace vq
{

struct FilterSection
{
  // Low-pass left, low-pass right, high-pass left, high-pass right.
  std::array<ondrel::Svf, 4> stages;
  ondrel::Smoother smoothed;
  double target = 0.0; // kParamFilter
  ondrel::SmoothSwitch on;
};

struct DriveSection
{
  ondrel::SmoothSwitch on;
  ondrel::Smoother smoothed;
  double target = 1.0; // kParamDrive
};

struct MasterStage
{
  ondrel::Smoother smoothed;
  double target = 1.0; // kParamMasterVolume
};

struct GlobalChain
{
  static constexpr double kLimit = 0.95;
  static constexpr double kFilterQ = 0.5;

  ondrel::SmoothSwitch ring_switch;
  RingSection ring;
  ResonanceSection resonance{ResonanceSection::kCreationRate};
  ondrel::SmoothSwitch resonance_switch;
  FilterSection filter;
  DriveSection drive;
  MasterStage master;
  ChainSilence silence;
};

// [audio-thread] Overwrites each of the n frames with the chain's clamped output.
void global_render(GlobalChain& chain, double* const* frames, uint64_t n, uint64_t rate);

// Stores one parameter value; indices the chain does not own are ignored.
void global_set_param(GlobalChain& chain, uint64_t index, double value);

// Silences the resonance networks, the filter stages and the ring lines; keeps targets, smoothers and
// switches.
void global_reset(GlobalChain& chain);

// The two filter cutoffs in Hz for a smoothed filter setting f.
double filter_low_pass_cutoff(double f);
double filter_high_pass_cutoff(double f);

// The drive curve: odd, slope 0 at +-3 where it gives +-0.8.
double drive_shape(double s);

// NaN leaves as the lower limit; everything else is held within the limits.
double output_clamp(double v);

// [audio-thread] The last stages of one frame, from the sum z of the filtered frame, ring and
// resonance: drive, master volume and the clamp.
ondrel::Stereo drive_and_master(GlobalChain& chain, ondrel::Stereo z);

} // namespace vq
