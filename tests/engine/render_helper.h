// Test helpers: render engine blocks into plain stereo buffers and set up a plainly audible metal
// tone with every switched section off.
#pragma once

#include <cstdint>
#include <vector>

#include "Ondrel/blocks/stereo.h"
#include "engine.h"

namespace vqtest
{

struct Block
{
  std::vector<double> data;
  std::vector<double*> frames;

  explicit Block(int n) : data(2 * static_cast<size_t>(n), 123.0), frames(static_cast<size_t>(n))
  {
    for (int i = 0; i < n; ++i)
      frames[static_cast<size_t>(i)] = &data[2 * static_cast<size_t>(i)];
  }
  double left(int i) const { return data[2 * static_cast<size_t>(i)]; }
  double right(int i) const { return data[2 * static_cast<size_t>(i) + 1]; }
  int size() const { return static_cast<int>(frames.size()); }
};

inline Block process(Engine* e, int n, int rate = 44100)
{
  Block b(n);
  engine_process(e, n ? b.frames.data() : nullptr, rate, n);
  return b;
}

// A metal tone that sounds from its second sample on, with every switch off and the master at 1.
inline void set_plain_metal(Engine* e)
{
  const struct
  {
    int index;
    double value;
  } values[] = {
      {kParamMetalType, 0},          {kParamMetalAmpVolume, 0.8},
      {kParamMetalAmpDecay, 0.5},    {kParamMetalAmpCurve, 0.2},
      {kParamMetalWidth, 1.0},       {kParamMetalTone, 0.4},
      {kParamMetalMod, 0.3},         {kParamMetalFilterFreq, 0.5},
      {kParamMetalFilterWidth, 0.8}, {kParamMetalFilterEnvDepth, 0.2},
      {kParamNoiseVolume, 0.0},      {kParamNoiseAmpDecay, 0.3},
      {kParamClickOnOff, 0},         {kParamVovelOnOff, 0},
      {kParamRingOnOff, 0},          {kParamResonanceOnOff, 0},
      {kParamRingModOnOff, 0},       {kParamFilterOnOff, 0},
      {kParamDriveOnOff, 0},         {kParamMasterVolume, 1.0},
      {kParamNoteIn, 1.0},           {kParamVelocity, 0},
  };
  for (const auto& v : values)
    engine_set_param(e, v.index, v.value, 0);
}

inline bool all_zero(const Block& b, int from, int to)
{
  for (int i = from; i < to; ++i)
    if (b.left(i) != 0.0 || b.right(i) != 0.0) return false;
  return true;
}

inline bool any_nonzero(const Block& b, int from, int to)
{
  return !all_zero(b, from, to);
}

} // namespace vqtest
