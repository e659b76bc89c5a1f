/*
 * Builds a whole stereo 24-bit PCM WAVE image with a 44-byte header in memory, using little-endian
 * put helpers, then writes it to the file in one fwrite.
 */
#include "wav_writer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace vqrender
{

namespace
{

void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_u16(std::vector<uint8_t>& out, uint16_t v)
{
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_tag(std::vector<uint8_t>& out, const char* tag)
{
  out.insert(out.end(), tag, tag + 4);
}

} // namespace

bool write_wav24(const std::string& path, const std::vector<double>& interleaved, int rate,
                 std::string& error)
{
  const uint32_t data_bytes = static_cast<uint32_t>(interleaved.size() * 3);
  std::vector<uint8_t> out;
  out.reserve(44 + data_bytes + 1);
  put_tag(out, "RIFF");
  // The RIFF size counts everything after this field: the remaining 36 header bytes plus the data
  // and its pad byte.
  put_u32(out, 36 + data_bytes + (data_bytes & 1));
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, 1);
  put_u16(out, 2);
  put_u32(out, static_cast<uint32_t>(rate));
  // Byte rate and block align for two channels of three bytes each: rate × 6 and 6.
  put_u32(out, static_cast<uint32_t>(rate) * 6);
  put_u16(out, 6);
  put_u16(out, 24);
  put_tag(out, "data");
  put_u32(out, data_bytes);
  for (double v : interleaved)
  {
    const double c = std::isnan(v) ? 0.0 : std::fmin(std::fmax(v, -1.0), 1.0);
    // Scales the clamped value by 2^23−1, so 1.0 becomes 8388607 and NaN becomes 0; the value is
    // stored low byte first.
    const int32_t s = static_cast<int32_t>(std::lround(c * 8388607.0));
    out.push_back(static_cast<uint8_t>(s));
    out.push_back(static_cast<uint8_t>(s >> 8));
    out.push_back(static_cast<uint8_t>(s >> 16));
  }
  // An odd-length data chunk gets one zero pad byte, because RIFF chunks keep even sizes.
  if (data_bytes & 1) out.push_back(0);

  // The unique_ptr deleter runs fclose on every return path.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file)
  {
    error = "cannot open " + path + " for writing";
    return false;
  }
  if (std::fwrite(out.data(), 1, out.size(), file.get()) != out.size())
  {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

} // namespace vqrender
