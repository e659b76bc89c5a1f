// One-pole parameter smoother: glides toward a target held by its owner, one step per sample.
#pragma once

namespace ondrel
{

struct Smoother
{
  double value = 0.0;

  // [audio-thread] The sum of the two products is kept in this order so results are reproducible.
  double step(double target)
  {
    value = value * 0.98 + target * 0.02;
    return value;
  }

  void snap(double target) { value = target; }
  void clear() { value = 0.0; }
};

} // namespace ondrel
