// The seven built-in noise recordings: RIFF/WAVE images embedded in the engine's read-only data, one
// per noise type, with the gain each is decoded with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vq
{

inline constexpr size_t kNumNoiseTypes = 7;

// [any-thread] The file image of the recording for a noise type (0 "white" to 6 "ultraviolet").
// A type beyond the last gives the last recording.
std::span<const uint8_t> noise_recording_image(size_t type);

// [any-thread] The gain the recording is decoded with: 0.3 for "pink", 1.0 for the others.
double noise_recording_gain(size_t type);

} // namespace vq
