// Reads a RIFF/WAVE image held in memory: walks the chunks, takes "fmt " and "data", skips the rest,
// and yields integer PCM samples (8, 16, 24 or 32 bits) in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ondrel
{

struct WavFormat
{
  uint16_t format_tag = 0; // 1 for integer PCM (an extensible header with a PCM sub-format reads as 1)
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
};

struct WavData
{
  WavFormat format;
  // Every sample of the data chunk, interleaved as stored, sign-extended to 32 bits at its own scale
  // (a 24-bit sample lies in -8388608 to 8388607). A trailing partial sample is dropped.
  std::vector<int32_t> samples;
};

// [any-thread] Allocates; not for the audio path. Returns false and says why in error when the image
// is not a WAV file this reader understands; out is then left unchanged.
bool read_wav(std::span<const uint8_t> image, WavData& out, std::string& error);

} // namespace ondrel
