// Click-free on/off switch: crossfades between a section's output (wet) and what passes when the
// section is off (dry) over 50 samples.
#pragma once

#include <cstdint>

#include "Ondrel/blocks/stereo.h"

namespace ondrel
{

struct SmoothSwitch
{
  enum class State : uint64_t
  {
    On = 0,
    Off = 1,
    FadingIn = 2,
    FadingOut = 3,
  };

  static constexpr double kFadeStep = 0.02;

  State state = State::Off;
  // Share of the wet signal; meaningful only while fading.
  double fade = 0.0;

  // Reversing a fade continues from the current share instead of restarting, so a quick on-off-on
  // never jumps.
  void set(bool on)
  {
    switch (state)
    {
    case State::On:
      if (!on)
      {
        state = State::FadingOut;
        fade = 1.0;
      }
      break;
    case State::Off:
      if (on)
      {
        state = State::FadingIn;
        fade = 0.0;
      }
      break;
    case State::FadingIn:
      if (!on) state = State::FadingOut;
      break;
    case State::FadingOut:
      if (on) state = State::FadingIn;
      break;
    }
  }

  bool is_active() const { return state != State::Off; }

  // [audio-thread] One sample. The fade accumulates by repeated addition; the sample that crosses the
  // threshold is exactly wet (or dry), never a mix.
  Stereo step(Stereo wet, Stereo dry)
  {
    switch (state)
    {
    case State::On:
      return wet;
    case State::Off:
      return dry;
    case State::FadingIn:
    {
      const double f = fade + kFadeStep;
      if (f >= 1.0)
      {
        state = State::On;
        return wet;
      }
      fade = f;
      return mix(wet, dry, f);
    }
    case State::FadingOut:
    {
      const double f = fade + (-kFadeStep);
      if (f <= 0.0)
      {
        state = State::Off;
        return dry;
      }
      fade = f;
      return mix(wet, dry, f);
    }
    }
    return dry;
  }

private:
  static Stereo mix(Stereo wet, Stereo dry, double f)
  {
    return {wet.l * f + dry.l * (1.0 - f), wet.r * f + dry.r * (1.0 - f)};
  }
};

} // namespace ondrel
