#include "Ondrel/blocks/wav_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ondrel
{
namespace
{

uint16_t get_u16(const uint8_t* p)
{
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t get_u32(const uint8_t* p)
{
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool tag_is(const uint8_t* p, const char* tag)
{
  return std::memcmp(p, tag, 4) == 0;
}

int32_t sample_at(const uint8_t* p, uint16_t bits)
{
  switch (bits)
  {
  case 8: // 8-bit WAV samples are unsigned with 128 as silence
    return static_cast<int32_t>(p[0]) - 128;
  case 16:
    return static_cast<int16_t>(get_u16(p));
  case 24:
  {
    const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16);
    return static_cast<int32_t>(u << 8) >> 8;
  }
  default:
    return static_cast<int32_t>(get_u32(p));
  }
}

} // namespace

bool read_wav(std::span<const uint8_t> image, WavData& out, std::string& error)
{
  const uint8_t* bytes = image.data();
  const size_t size = image.size();
  if (size < 12 || !tag_is(bytes, "RIFF") || !tag_is(bytes + 8, "WAVE"))
  {
    error = "not a RIFF/WAVE image";
    return false;
  }
  // Writers disagree on the RIFF size field; the chunks that fit inside both it and the image count.
  const size_t riff_end = std::min<size_t>(size, static_cast<size_t>(get_u32(bytes + 4)) + 8);

  const uint8_t* fmt = nullptr;
  uint32_t fmt_size = 0;
  const uint8_t* data = nullptr;
  uint32_t data_size = 0;
  size_t pos = 12;
  while (pos + 8 <= riff_end)
  {
    const uint8_t* header = bytes + pos;
    const uint32_t chunk_size = get_u32(header + 4);
    if (chunk_size > riff_end - pos - 8)
    {
      error = "chunk \"" + std::string(reinterpret_cast<const char*>(header), 4) + "\" runs past the end";
      return false;
    }
    if (tag_is(header, "fmt ") && fmt == nullptr)
    {
      fmt = header + 8;
      fmt_size = chunk_size;
    }
    else if (tag_is(header, "data") && data == nullptr)
    {
      data = header + 8;
      data_size = chunk_size;
    }
    // Chunks are padded to an even length.
    pos += 8 + static_cast<size_t>(chunk_size) + (chunk_size & 1);
  }

  if (fmt == nullptr)
  {
    error = "no \"fmt \" chunk";
    return false;
  }
  if (data == nullptr)
  {
    error = "no \"data\" chunk";
    return false;
  }
  if (fmt_size < 16)
  {
    error = "\"fmt \" chunk too short";
    return false;
  }

  WavFormat format;
  format.format_tag = get_u16(fmt);
  format.channels = get_u16(fmt + 2);
  format.sample_rate = get_u32(fmt + 4);
  format.block_align = get_u16(fmt + 12);
  format.bits_per_sample = get_u16(fmt + 14);

  constexpr uint16_t kPcm = 1;
  constexpr uint16_t kExtensible = 0xFFFE;
  if (format.format_tag == kExtensible)
  {
    // The sub-format GUID starts with the plain format tag.
    if (fmt_size < 40 || get_u16(fmt + 24) != kPcm)
    {
      error = "extensible format is not integer PCM";
      return false;
    }
    format.format_tag = kPcm;
  }
  if (format.format_tag != kPcm)
  {
    error = "format " + std::to_string(format.format_tag) + " is not integer PCM";
    return false;
  }
  const uint16_t bits = format.bits_per_sample;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
  {
    error = std::to_string(bits) + "-bit samples are not supported";
    return false;
  }
  if (format.channels == 0 || format.block_align != format.channels * (bits / 8))
  {
    error = "channel count and block alignment disagree";
    return false;
  }

  const size_t bytes_per_sample = bits / 8;
  const size_t count = data_size / bytes_per_sample;
  std::vector<int32_t> samples(count);
  for (size_t i = 0; i < count; ++i)
    samples[i] = sample_at(data + i * bytes_per_sample, bits);

  out.format = format;
  out.samples = std::move(samples);
  return true;
}

} // namespace ondrel
