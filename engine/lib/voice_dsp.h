// The sound state of one voice: the metal and noise envelopes, the five sections a voice renders,
// their switches, and the note's frequency and velocity.
#pragma once

#include <cstdint>

#include "Ondrel/blocks/smooth_switch.h"
#include "lib/click.h"
#include "lib/envelope.h"
#include "lib/metal.h"
#include "lib/ring_mod.h"
#include "lib/vovel.h"
#include "noise/noise_section.h"

namespace vq
{

// kParamVelocity after conversion, at most 6: what the note's velocity changes.
enum VelocityMode : uint8_t
{
  kVelocityOff = 0,
  kVelocityVolume = 1,
  kVelocityTone = 2,
  kVelocityMetalDecay = 3,
  kVelocityNoiseDecay = 4,
  kVelocityMetalNoiseDecay = 5,
  kVelocityNone = 6, // every larger value lands here and changes nothing
};

struct VoiceDsp
{
  MetalSection metal;
  double pitch = 0.0;    // kParamPitch: manual base frequency, 0..1
  bool note_in = true;   // kParamNoteIn: the base frequency follows the note
  AmpEnvelope metal_env; // kParamMetalAmpDecay, kParamMetalAmpCurve
  NoiseSection noise;
  AmpEnvelope noise_env; // kParamNoiseAmpDecay, kParamNoiseAmpEnvCurve
  ClickSection click;
  RingMod ring_mod;
  VovelSection vovel;
  double note_frequency = 100.0; // Hz, set at every note start
  double velocity = 0.0;         // velocity byte / 128, set at every note start
  ondrel::SmoothSwitch ring_mod_switch;
  ondrel::SmoothSwitch vovel_switch;
  ondrel::SmoothSwitch click_switch;
  // One value read in four places (output gain, tone depth, the two envelope decays).
  uint8_t velocity_mode = kVelocityOff;
};

} // namespace vq
