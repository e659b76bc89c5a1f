// The WAV reader: the chunk walk, sample decoding at every supported width, and clear refusals of
// images it cannot read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Ondrel/blocks/wav_reader.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of v as two little-endian bytes, low byte first; the casts drop the
// higher bits.
void put_u16(Bytes& b, uint32_t v)
{
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Writes v as four little-endian bytes: 0x12345678 becomes 78 56 34 12.
void put_u32(Bytes& b, uint32_t v)
{
  put_u16(b, v & 0xFFFF);
  put_u16(b, v >> 16);
}
// Copies exactly four characters, so a tag such as "fmt " must carry its trailing space.
void put_tag(Bytes& b, const char* t)
{
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<uint8_t>(t[i]));
}
void put_chunk(Bytes& b, const char* tag, const Bytes& body)
{
  put_tag(b, tag);
  put_u32(b, static_cast<uint32_t>(body.size()));
  for (const uint8_t v : body)
    b.push_back(v);
  // RIFF pads an odd body to an even length while the size field keeps the unpadded length: a
  // 5-byte body takes 8 + 5 + 1 = 14 bytes.
  if (body.size() & 1) b.push_back(0);
}
// Builds the 16-byte PCM fmt body at 44100 Hz with a byte rate of 44100 times block_align.
// block_align is written as given, so a test can make it disagree with channels and bits.
Bytes fmt_body(uint16_t tag, uint16_t channels, uint16_t bits, uint16_t block_align)
{
  Bytes f;
  put_u16(f, tag);
  put_u16(f, channels);
  put_u32(f, 44100);
  put_u32(f, 44100u * block_align);
  put_u16(f, block_align);
  put_u16(f, bits);
  return f;
}
// The RIFF size counts the form type and every chunk, but not the 8-byte RIFF header itself.
Bytes riff(const std::vector<std::pair<const char*, Bytes>>& chunks)
{
  Bytes body;
  put_tag(body, "WAVE");
  for (const auto& [tag, content] : chunks)
    put_chunk(body, tag, content);
  Bytes b;
  put_tag(b, "RIFF");
  put_u32(b, static_cast<uint32_t>(body.size()));
  for (const uint8_t v : body)
    b.push_back(v);
  return b;
}

} // namespace

TEST(WavReader, DecodesEachSampleWidthWithItsSign)
{
  struct Case
  {
    uint16_t bits;
    Bytes data;
    std::vector<int32_t> expected;
  };
  // 8-bit samples are expected as unsigned values with 128 removed (0x00 gives -128, 0xFF gives
  // 127). Wider ones are expected as signed little-endian, so 16-bit 00 80 gives -32768 and 24-bit
  // FF FF FF gives -1 after sign extension.
  const Case cases[] = {
      {8, {0x00, 0x80, 0xFF, 0x7F}, {-128, 0, 127, -1}},
      {16, {0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0x01, 0x00}, {-32768, 32767, -1, 1}},
      {24,
       {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00},
       {-8388608, 8388607, -1, 1}},
      {32,
       {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00},
       {INT32_MIN, INT32_MAX, -1, 2}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.bits);
    // Block align for two channels: 24 bits gives 2 * 24 / 8 = 6 bytes per frame.
    const uint16_t align = static_cast<uint16_t>(2 * c.bits / 8);
    const Bytes image = riff({{"fmt ", fmt_body(1, 2, c.bits, align)}, {"data", c.data}});
    ondrel::WavData wav;
    std::string error;
    ASSERT_TRUE(ondrel::read_wav(image, wav, error)) << error;
    EXPECT_EQ(wav.format.bits_per_sample, c.bits);
    EXPECT_EQ(wav.format.channels, 2);
    EXPECT_EQ(wav.format.sample_rate, 44100u);
    EXPECT_EQ(wav.samples, c.expected);
  }
}

TEST(WavReader, SkipsUnknownAndOddSizedChunksAnywhere)
{
  // An odd-sized chunk carries a pad byte; chunks before, between and after must all be skipped.
  const Bytes data = {0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
  // The JUNK and LIST bodies are odd (5 and 3 bytes), so each is followed by a pad byte the reader
  // must step over. The 24-bit data is one stereo frame, 01 00 00 and FF FF FF, which gives 1 and
  // -1.
  const Bytes image = riff({{"JUNK", Bytes(5, 0xAA)},
                            {"fmt ", fmt_body(1, 2, 24, 6)},
                            {"LIST", Bytes(3, 0x55)},
                            {"data", data},
                            {"id3 ", Bytes(40, 0x11)}});
  ondrel::WavData wav;
  std::string error;
  ASSERT_TRUE(ondrel::read_wav(image, wav, error)) << error;
  EXPECT_EQ(wav.samples, (std::vector<int32_t>{1, -1}));
}

TEST(WavReader, ReadsExtensiblePcmAndDropsAPartialSample)
{
  // Tag 0xFFFE is the extensible form; the reader is expected to report the sub-format's tag, 1,
  // as format_tag.
  Bytes fmt = fmt_body(0xFFFE, 1, 16, 2);
  put_u16(fmt, 22); // extension size
  put_u16(fmt, 16); // valid bits
  put_u32(fmt, 4);  // channel mask
  put_u16(fmt, 1);  // sub-format: PCM, then the rest of the GUID
  // 16 base bytes, plus the 2-byte extension size, plus 22 extension bytes make 40; resize
  // zero-fills the rest of the sub-format GUID.
  fmt.resize(40, 0x00);
  // Three data bytes at 2 bytes per frame hold one whole sample, 5. The trailing 0x07 must be
  // dropped rather than refused.
  const Bytes image = riff({{"fmt ", fmt}, {"data", {0x05, 0x00, 0x07}}});
  ondrel::WavData wav;
  std::string error;
  ASSERT_TRUE(ondrel::read_wav(image, wav, error)) << error;
  EXPECT_EQ(wav.format.format_tag, 1);
  EXPECT_EQ(wav.samples, (std::vector<int32_t>{5}));
}

TEST(WavReader, IgnoresBytesBeyondTheRiffSize)
{
  Bytes image = riff({{"fmt ", fmt_body(1, 1, 16, 2)}, {"data", {0x02, 0x00}}});
  // Appends, outside the RIFF size, a data chunk header whose size is far beyond what follows. The
  // single expected sample 2 shows that the walk stops at the RIFF size.
  for (const uint8_t v : {'d', 'a', 't', 'a', '\xFF', '\xFF', '\xFF', '\x7F'})
    image.push_back(v);
  ondrel::WavData wav;
  std::string error;
  ASSERT_TRUE(ondrel::read_wav(image, wav, error)) << error;
  EXPECT_EQ(wav.samples, (std::vector<int32_t>{2}));
}

TEST(WavReader, RefusesWhatItCannotReadAndLeavesTheOutputAlone)
{
  Bytes truncated = riff({{"fmt ", fmt_body(1, 2, 24, 6)}, {"data", Bytes(12, 0)}});
  // Cutting three bytes leaves the data chunk claiming 12 bytes with only 9 present.
  truncated.resize(truncated.size() - 3);
  Bytes huge_chunk = riff({{"fmt ", fmt_body(1, 2, 24, 6)}});
  put_tag(huge_chunk, "data");
  // The declared size 0xFFFFFFF0, added to the chunk's position, overflows 32 bits. The RIFF size
  // is raised to 0xFFFFFFFF below, so the walk reaches this header instead of stopping first.
  put_u32(huge_chunk, 0xFFFFFFF0u);
  huge_chunk[4] = 0xFF; // RIFF size claims everything
  huge_chunk[5] = huge_chunk[6] = huge_chunk[7] = 0xFF;
  Bytes not_wave = riff({{"fmt ", fmt_body(1, 2, 24, 6)}, {"data", Bytes(6, 0)}});
  // Byte 8 is the first byte of the form type, which turns "WAVE" into "AAVE".
  not_wave[8] = 'A';

  struct Case
  {
    const char* name;
    Bytes image;
  };
  // In "wrong block align", the fmt chunk gives 4 where 24-bit stereo needs 6.
  const Case cases[] = {
      {"empty", {}},
      {"too short", {'R', 'I', 'F', 'F', 0, 0}},
      {"not WAVE", not_wave},
      {"no fmt", riff({{"data", Bytes(6, 0)}})},
      {"no data", riff({{"fmt ", fmt_body(1, 2, 24, 6)}})},
      {"short fmt", riff({{"fmt ", Bytes(12, 0)}, {"data", Bytes(6, 0)}})},
      {"float format", riff({{"fmt ", fmt_body(3, 2, 32, 8)}, {"data", Bytes(8, 0)}})},
      {"12-bit", riff({{"fmt ", fmt_body(1, 2, 12, 4)}, {"data", Bytes(8, 0)}})},
      {"no channels", riff({{"fmt ", fmt_body(1, 0, 24, 0)}, {"data", Bytes(6, 0)}})},
      {"wrong block align", riff({{"fmt ", fmt_body(1, 2, 24, 4)}, {"data", Bytes(6, 0)}})},
      {"data past the end", truncated},
      {"chunk size overflow", huge_chunk},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ondrel::WavData wav;
    // The sentinel sample checks that a refused image leaves the output's samples as they were.
    wav.samples = {42};
    std::string error;
    EXPECT_FALSE(ondrel::read_wav(c.image, wav, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(wav.samples, (std::vector<int32_t>{42}));
  }
}
