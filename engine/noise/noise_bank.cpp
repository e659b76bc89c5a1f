#include "noise/noise_bank.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "Ondrel/blocks/wav_reader.h"
#include "noise/noise_recordings.h"

namespace vq
{

std::vector<ondrel::Stereo> decode_noise_recording(const uint8_t* image, size_t length, double gain)
{
  ondrel::WavData wav;
  std::string error;
  if (!ondrel::read_wav({image, length}, wav, error))
    throw std::runtime_error("noise recording cannot be read: " + error);
  if (wav.format.bits_per_sample != 24)
    throw std::runtime_error("noise recording holds " + std::to_string(wav.format.bits_per_sample) +
                             "-bit samples, not 24-bit");

  constexpr double kScale = 0x1.0p-22;
  std::vector<ondrel::Stereo> frames(wav.samples.size() / 2);
  for (size_t i = 0; i < frames.size(); ++i)
    frames[i] = {static_cast<double>(wav.samples[2 * i]) * kScale * gain,
                 static_cast<double>(wav.samples[2 * i + 1]) * kScale * gain};
  return frames;
}

NoiseBank NoiseBank::from_builtin_recordings()
{
  // Decoded once per process (the static's initialisation is thread-safe) and never written again, so
  // every voice of every engine shares the frames read-only; a copy of the bank copies only the players'
  // positions and generators.
  static const NoiseBank decoded = []
  {
    NoiseBank bank;
    bank.players.reserve(kNumNoiseTypes);
    for (size_t type = 0; type < kNumNoiseTypes; ++type)
    {
      const std::span<const uint8_t> image = noise_recording_image(type);
      bank.players.emplace_back(std::make_shared<const std::vector<ondrel::Stereo>>(
          decode_noise_recording(image.data(), image.size(), noise_recording_gain(type))));
    }
    return bank;
  }();
  return decoded;
}

void NoiseBank::reset()
{
  for (ondrel::LoopedRandomJumpSample& player : players)
    player.reset();
}

} // namespace vq
