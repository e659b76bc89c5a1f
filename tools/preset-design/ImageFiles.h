// Minimal writers for the design tool's outputs: 16-bit stereo WAV and 8-bit RGB PNG (stored, not
// compressed, so that no compression library is needed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace presetdesign
{
struct RgbImage
{
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels; // row-major, three bytes a pixel

  RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 3, 0) {}
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b);
};

// [any-thread] Writes the image; false when the file cannot be written.
bool WritePng(const std::string& path, const RgbImage& image);

// [any-thread] Writes both channels as 16-bit PCM; false when the file cannot be written.
bool WriteWav16(const std::string& path, const std::vector<double>& left, const std::vector<double>& right,
                int sampleRate);

// [any-thread] Draws a whole number in a 3-by-5 pixel digit font, each font pixel `scale` pixels wide.
void DrawNumber(RgbImage& image, int x, int y, int number, int scale);
} // namespace presetdesign
