// Builds the seven built-in noise recordings as complete RIFF/WAVE images. Integer arithmetic only,
// so one run gives byte-identical files on every machine and compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace noisegen
{

inline constexpr size_t kNumRecordings = 7;

struct RecordingInfo
{
  const char* label; // as the noise type shows it; also the file's base name
  uint32_t frames;   // stereo frames of 24-bit PCM at 44100 Hz
};

// Indexed by noise type.
const RecordingInfo& recording_info(size_t type);

// The whole file image of one recording: "RIFF", "JUNK", "fmt ", "data" and a trailing "LIST" chunk.
std::vector<uint8_t> generate_noise_recording(size_t type);

} // namespace noisegen
