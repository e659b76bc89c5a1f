// Renders one factory preset through the real sound engine the way the standalone plays it: the preset's
// 51 values sent, a short silent settle, then one note (30, velocity 100) at frame 0.
#pragma once

#include <array>
#include <vector>

namespace presetdesign
{
inline constexpr int kRenderRate = 44100;
inline constexpr int kNumValues = 51;

using PresetValues = std::array<double, kNumValues>;

struct StereoRender
{
  std::vector<double> left;
  std::vector<double> right;
};

// [any-thread] Renders `seconds` after the note-on. Each call builds and releases its own engine.
// `heldSeconds` first plays a held note that long, unheard: the vovel section's formants glide toward
// their targets only while a note sounds (over minutes), so this shows how a long-played preset sounds.
StereoRender RenderPreset(const PresetValues& values, double seconds, double heldSeconds = 0.0);
} // namespace presetdesign
