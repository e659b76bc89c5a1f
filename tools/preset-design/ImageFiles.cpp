// Minimal WAV and PNG writers.
#include "ImageFiles.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace presetdesign
{
namespace
{
// Most significant byte first, as PNG lengths, dimensions and checksums need.
void Put32be(std::vector<uint8_t>& out, uint32_t v)
{
  for (int s = 24; s >= 0; s -= 8)
    out.push_back(static_cast<uint8_t>(v >> s));
}

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320 that PNG uses; the mask 0u - (crc & 1u)
// is all ones when the low bit is set and zero otherwise, so the polynomial is applied without a
// branch.
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0)
{
  crc = ~crc;
  for (size_t i = 0; i < n; ++i)
  {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The length counts only the body, while the CRC covers type plus body, which is why start is
// taken after the length is written.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body)
{
  Put32be(out, static_cast<uint32_t>(body.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  Put32be(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored deflate blocks.
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& raw)
{
  // 0x78 0x01 names deflate with a 32 KiB window and passes the zlib header check: 0x7801 = 30721
  // = 31 × 991.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t pos = 0;
  // Stored blocks hold at most 65535 bytes; an empty input still runs once and emits one empty
  // final block.
  do
  {
    const size_t len = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + len == raw.size();
    // Each block header is one byte carrying only the final-block flag with block type 00, then
    // the length and its ones' complement, both little-endian.
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(len & 0xFF));
    z.push_back(static_cast<uint8_t>(len >> 8));
    z.push_back(static_cast<uint8_t>(~len & 0xFF));
    z.push_back(static_cast<uint8_t>((~len >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + len);
    pos += len;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed bytes, appended big-endian after the last block.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw)
  {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32be(z, (b << 16) | a);
  return z;
}

void Put16le(std::ofstream& f, uint16_t v)
{
  const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  f.write(b, 2);
}

void Put32le(std::ofstream& f, uint32_t v)
{
  for (int s = 0; s < 32; s += 8)
  {
    const char c = static_cast<char>((v >> s) & 0xFF);
    f.write(&c, 1);
  }
}

// Digits 0-9, five rows of three bits each, top row first.
constexpr uint8_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                    {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                    {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
} // namespace

void RgbImage::Set(int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
  // Coordinates outside the image are ignored, so text and tiles drawn near an edge are clipped.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
  p[0] = r;
  p[1] = g;
  p[2] = b;
}

bool WritePng(const std::string& path, const RgbImage& image)
{
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(image.height) * (image.width * 3 + 1));
  for (int y = 0; y < image.height; ++y)
  {
    raw.push_back(0); // filter: none
    const auto row = image.pixels.begin() + static_cast<ptrdiff_t>(y) * image.width * 3;
    raw.insert(raw.end(), row, row + image.width * 3);
  }
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32be(ihdr, static_cast<uint32_t>(image.width));
  Put32be(ihdr, static_cast<uint32_t>(image.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no filter method, no interlace
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", ZlibStored(raw));
  Chunk(out, "IEND", {});
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(f);
}

bool WriteWav16(const std::string& path, const std::vector<double>& left, const std::vector<double>& right,
                int sampleRate)
{
  std::ofstream f(path, std::ios::binary);
  const uint32_t frames = static_cast<uint32_t>(std::min(left.size(), right.size()));
  // Four bytes a frame, two channels of 16 bits; the frame count comes from the shorter channel.
  const uint32_t dataBytes = frames * 4;
  f.write("RIFF", 4);
  // The RIFF size counts everything after this field: 4 for WAVE, 24 for the fmt chunk and 8 for
  // the data header, hence 36 plus the samples.
  Put32le(f, 36 + dataBytes);
  f.write("WAVEfmt ", 8);
  Put32le(f, 16);
  Put16le(f, 1);
  Put16le(f, 2);
  Put32le(f, static_cast<uint32_t>(sampleRate));
  Put32le(f, static_cast<uint32_t>(sampleRate) * 4);
  Put16le(f, 4);
  Put16le(f, 16);
  f.write("data", 4);
  Put32le(f, dataBytes);
  for (uint32_t i = 0; i < frames; ++i)
  {
    for (double x : {left[i], right[i]})
    {
      // Non-finite samples become silence and the rest are clamped; scaling by 32767 maps 1.0 to
      // 32767 and -1.0 to -32767, so -32768 never appears.
      const double c = std::isfinite(x) ? std::fmax(-1.0, std::fmin(1.0, x)) : 0.0;
      Put16le(f, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0))));
    }
  }
  return static_cast<bool>(f);
}

void DrawNumber(RgbImage& image, int x, int y, int number, int scale)
{
  const std::string text = std::to_string(number);
  for (size_t c = 0; c < text.size(); ++c)
  {
    // Each digit advances 4 × scale pixels, three glyph columns and one blank; bit 4 >> col makes
    // col 0 the leftmost, so digit 1's top row, 2, lights only the middle column.
    const auto& glyph = kDigits[text[c] - '0'];
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (glyph[row] & (4 >> col))
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx)
              image.Set(x + static_cast<int>(c) * 4 * scale + col * scale + dx, y + row * scale + dy, 255,
                        255, 255);
  }
}
} // namespace presetdesign
