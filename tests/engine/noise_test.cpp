// The noise section: the embedded recordings' layout, decoding, the looping player's jump and wrap
// rules, and the section's filters, level and width, also against the formulas frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Ondrel/blocks/looped_random_jump_sample.h"
#include "Ondrel/blocks/random.h"
#include "engine.h"
#include "noise/noise_bank.h"
#include "noise/noise_recordings.h"
#include "noise/noise_section.h"
#include "reference_dsp.h"

using ondrel::LoopedRandomJumpSample;
using ondrel::Stereo;

namespace
{

// Reads four bytes as little-endian. The top byte is widened to uint32_t before the 24-bit shift,
// because a byte promoted to int and shifted left by 24 overflows when it is 0x80 or above. For
// example, bytes 0x10 0 0 0 give 16.
uint32_t u32_at(std::span<const uint8_t> b, size_t at)
{
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Two bytes as little-endian, such as 0x06 0x00 giving 6.
uint16_t u16_at(std::span<const uint8_t> b, size_t at)
{
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
// Compares exactly four bytes, so the tag's terminating null is never read against the image.
bool tag_at(std::span<const uint8_t> b, size_t at, const char* tag)
{
  return std::memcmp(&b[at], tag, 4) == 0;
}

// A tiny 24-bit stereo image with the given samples.
std::vector<uint8_t> image_24(const std::vector<int32_t>& samples, uint16_t bits = 24)
{
  // Builds a minimal RIFF/WAVE image: a 16-byte fmt chunk and a data chunk, with no JUNK or
  // trailing chunk, unlike the embedded images.
  std::vector<uint8_t> b;
  // Appends v as four little-endian bytes, with u16 below doing the same for two bytes.
  auto u32 = [&](uint32_t v)
  {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint32_t v)
  {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  // Bytes per sample: 3 for 24 bits, 2 for 16.
  const uint32_t width = bits / 8;
  const uint32_t data = static_cast<uint32_t>(samples.size()) * width;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts "WAVE" (4), the fmt chunk with its header (8 + 16 = 24), the data header
  // (8) and the samples. Five 24-bit samples give 15 data bytes and a size of 51.
  u32(4 + 24 + 8 + data);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);
  u16(2);
  u32(44100);
  // The byte rate is 44100 * 2 channels * width and the block alignment is 2 * width. For 24 bits
  // these are 264600 and 6.
  u32(44100 * 2 * width);
  u16(2 * width);
  u16(bits);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  u32(data);
  // Each sample's low width bytes in little-endian order. The unsigned cast makes negatives two's
  // complement, so -1 at 24 bits becomes FF FF FF.
  for (const int32_t s : samples)
    for (uint32_t i = 0; i < width; ++i)
      b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(s) >> (8 * i)));
  return b;
}

// Frames whose values name their index, so a returned frame shows where the player was.
std::vector<Stereo> indexed_frames(size_t n)
{
  // Frame i is (i, -i), so the left value of any returned frame is the position it came from.
  std::vector<Stereo> f(n);
  for (size_t i = 0; i < n; ++i)
    f[i] = {static_cast<double>(i), -static_cast<double>(i)};
  return f;
}

// Steps the section with a constant envelope and rate and collects every output frame. The
// unqualified noise_step is found by argument-dependent lookup through vq::NoiseSection.
std::vector<Stereo> run(vq::NoiseSection& noise, int samples, double e_n = 1.0, double sr = 44100.0)
{
  std::vector<Stereo> out;
  for (int i = 0; i < samples; ++i)
    out.push_back(noise_step(noise, e_n, sr));
  return out;
}

// Sets targets only. Callers follow it with noise_reset before stepping.
void set_typical(vq::NoiseSection& noise, uint64_t type)
{
  noise.type = type;
  noise.volume = 0.8;
  noise.width = 1.0;
  noise.filter_freq = 0.5;
  noise.filter_width = 0.6;
  noise.filter_env_depth = 0.3;
}

} // namespace

TEST(NoiseRecordings, EveryEmbeddedImageHasTheFixedLayoutAndSizes)
{
  struct Expected
  {
    uint32_t bytes, data_bytes, frames;
    double gain;
  };
  // Per type: total image bytes, data chunk bytes, frames and gain. Type 1 alone has gain 0.3.
  const Expected table[vq::kNumNoiseTypes] = {
      {256196, 256068, 42678, 1.0}, {512114, 511986, 85331, 0.3}, {216620, 216492, 36082, 1.0},
      {144458, 144330, 24055, 1.0}, {433112, 432984, 72164, 1.0}, {216620, 216492, 36082, 1.0},
      {188192, 188064, 31344, 1.0},
  };
  for (size_t type = 0; type < vq::kNumNoiseTypes; ++type)
  {
    SCOPED_TRACE(type);
    const std::span<const uint8_t> b = vq::noise_recording_image(type);
    const Expected& e = table[type];
    // ASSERT first, so every fixed-offset read below stays inside the image.
    ASSERT_EQ(b.size(), e.bytes);
    EXPECT_TRUE(tag_at(b, 0, "RIFF"));
    EXPECT_EQ(u32_at(b, 4), e.bytes - 8);
    EXPECT_TRUE(tag_at(b, 8, "WAVE"));
    // A JUNK chunk whose header (8) and 28 zero bytes move "fmt " to offset 48 (12 + 8 + 28).
    EXPECT_TRUE(tag_at(b, 12, "JUNK"));
    EXPECT_EQ(u32_at(b, 16), 28u);
    for (size_t i = 20; i < 48; ++i)
      EXPECT_EQ(b[i], 0) << "JUNK byte " << i;
    EXPECT_TRUE(tag_at(b, 48, "fmt "));
    EXPECT_EQ(u32_at(b, 52), 16u);
    EXPECT_EQ(u16_at(b, 56), 1);
    EXPECT_EQ(u16_at(b, 58), 2);
    EXPECT_EQ(u32_at(b, 60), 44100u);
    // 264600 is 44100 frames per second times 6 bytes per frame: 2 channels of 24-bit samples.
    EXPECT_EQ(u32_at(b, 64), 264600u);
    EXPECT_EQ(u16_at(b, 68), 6);
    EXPECT_EQ(u16_at(b, 70), 24);
    EXPECT_TRUE(tag_at(b, 72, "data"));
    EXPECT_EQ(u32_at(b, 76), e.data_bytes);
    // Type 0: 42678 frames * 6 = 256068 data bytes.
    EXPECT_EQ(e.data_bytes, e.frames * 6);
    // One trailing chunk of 40 bytes that is neither "fmt " nor "data".
    const size_t tail = 80 + e.data_bytes;
    EXPECT_EQ(u32_at(b, tail + 4), 40u);
    EXPECT_FALSE(tag_at(b, tail, "data") || tag_at(b, tail, "fmt "));
    // The trailing chunk's header (8) plus its 40 bytes end the image. For type 0 that is 80 +
    // 256068 + 48 = 256196.
    EXPECT_EQ(tail + 48, b.size());
    EXPECT_EQ(vq::noise_recording_gain(type), e.gain);
  }
  // Same length, different content.
  const auto magenta = vq::noise_recording_image(2), yellow = vq::noise_recording_image(5);
  // Types 2 and 5 have identical sizes in the table, so only their sample bytes can tell them
  // apart.
  EXPECT_NE(0, std::memcmp(magenta.data() + 80, yellow.data() + 80, 216492));
}

TEST(NoiseRecordings, BankHoldsEveryRecordingDecodedWithItsGain)
{
  const vq::NoiseBank bank = vq::NoiseBank::from_builtin_recordings();
  const uint64_t frames[] = {42678, 85331, 36082, 24055, 72164, 36082, 31344};
  ASSERT_EQ(bank.players.size(), vq::kNumNoiseTypes);
  for (size_t type = 0; type < vq::kNumNoiseTypes; ++type)
    EXPECT_EQ(bank.players[type].length(), frames[type]) << type;

  // Pink plays at 0.3 of the level the same content would have as any other type.
  const auto pink = vq::noise_recording_image(1);
  // Type 1's image decoded at two gains. Bit-exact equality with the gain-1 value times 0.3 means
  // the gain is the final multiplication on each sample. Every 97th frame is checked.
  const auto at_03 = vq::decode_noise_recording(pink.data(), pink.size(), 0.3);
  const auto at_1 = vq::decode_noise_recording(pink.data(), pink.size(), 1.0);
  ASSERT_EQ(at_03.size(), at_1.size());
  for (size_t i = 0; i < at_1.size(); i += 97)
  {
    EXPECT_EQ(at_03[i].l, at_1[i].l * 0.3);
    EXPECT_EQ(at_03[i].r, at_1[i].r * 0.3);
  }
}

// Five samples give two frames, and the fifth is dropped. The results show a sample s maps to s /
// 2^22 * gain: -8388608 = -2^23 gives -2 * 0.5 = -1, and 1 gives 2^-22 * 0.5 = 2^-23.
TEST(NoiseRecordings, DecodingScalesFullScaleToTwoAndPairsSamples)
{
  // An odd trailing sample is dropped.
  const auto image = image_24({8388607, -8388608, 1, -1, 4194304});
  const auto frames = vq::decode_noise_recording(image.data(), image.size(), 0.5);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].l, (2.0 - 0x1.0p-22) * 0.5);
  EXPECT_EQ(frames[0].r, -1.0);
  EXPECT_EQ(frames[1].l, 0x1.0p-23);
  EXPECT_EQ(frames[1].r, -0x1.0p-23);

  // A 16-bit image and a truncated 7-byte header must both be rejected with runtime_error, not
  // decoded.
  const auto sixteen = image_24({1, 2}, 16);
  EXPECT_THROW(vq::decode_noise_recording(sixteen.data(), sixteen.size(), 1.0), std::runtime_error);
  const uint8_t garbage[] = {'R', 'I', 'F', 'F', 1, 2, 3};
  EXPECT_THROW(vq::decode_noise_recording(garbage, sizeof garbage, 1.0), std::runtime_error);
}

TEST(LoopedRandomJumpSample, NeedsAtLeastTwoFrames)
{
  EXPECT_THROW(LoopedRandomJumpSample(std::vector<Stereo>{}), std::invalid_argument);
  EXPECT_THROW(LoopedRandomJumpSample(std::vector<Stereo>(1)), std::invalid_argument);
  // Two frames is the smallest length accepted. A countdown of 1 makes the very first step end the
  // countdown and jump.
  LoopedRandomJumpSample two(indexed_frames(2));
  two.reset();
  // The first draw after the fixed seed is never 0, so even the shortest player jumps.
  EXPECT_EQ(two.countdown(), 1u);
}

TEST(LoopedRandomJumpSample, ResetRestartsTheSameSequenceFromTheFixedSeed)
{
  // The reset puts the position at 0 and draws the countdown from a generator seeded 0 with
  // uniform(0, length). The reference generator replays that single draw.
  LoopedRandomJumpSample player(indexed_frames(50));
  player.reset();
  ondrel::Random reference;
  reference.seed(0);
  EXPECT_EQ(player.position(), 0u);
  EXPECT_EQ(player.countdown(), reference.uniform(0, 50));

  // 2000 steps over 50 frames would be exactly 40 laps of a plain loop. After the second reset the
  // same 2000 values must come back bit for bit.
  std::vector<double> first;
  for (int i = 0; i < 2000; ++i)
    first.push_back(player.step().l);
  player.reset();
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(player.step().l, first[i]) << i;
  // The draws from [1, len) keep jumping: far more than a plain loop's 40 returns to frame 0.
  int jumps = 0;
  // A step counts as a jump when the frame is neither the previous one plus one nor the wrap from
  // 49 back to 0.
  for (size_t i = 1; i < first.size(); ++i)
    jumps += first[i] != first[i - 1] + 1 && !(first[i] == 0 && first[i - 1] == 49);
  EXPECT_GT(jumps, 40);
}

TEST(LoopedRandomJumpSample, JumpsAfterReturningTheFrameWhoseCountdownEnds)
{
  LoopedRandomJumpSample player(indexed_frames(10));
  player.reset();
  // Replay the generator: one draw at reset, then countdown and position at the jump, in that order.
  ondrel::Random g;
  g.seed(0);
  // Consumes the draw the reset made, so g is in step with the player's generator.
  g.uniform(0, 10);
  // Position 4 with a countdown of 1: the next step returns frame 4 and then jumps.
  player.set_position_and_countdown(4, 1);
  EXPECT_EQ(player.step().l, 4.0);
  // The countdown is drawn from [1, 10) before the new position is drawn from [0, 10). Swapping
  // the order would give different values.
  const uint64_t countdown = g.uniform(1, 10);
  const uint64_t position = g.uniform(0, 10);
  EXPECT_EQ(player.countdown(), countdown);
  EXPECT_EQ(player.position(), position);
  // The step after the jump returns the frame at the drawn position.
  EXPECT_EQ(player.step().l, static_cast<double>(position));
}

TEST(LoopedRandomJumpSample, WrapsAtTheEndUnlessItJumps)
{
  struct Case
  {
    uint64_t countdown;
    uint64_t next_position;
    uint64_t next_countdown;
  };
  // At the last frame: a countdown above 1 wraps to 0; a countdown of 0 wraps to the largest value
  // and the player then loops without jumping.
  const Case cases[] = {{2, 0, 1}, {500, 0, 499}, {0, 0, UINT64_MAX}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.countdown);
    LoopedRandomJumpSample player(indexed_frames(8));
    player.reset();
    // Position 7 is the last of the 8 frames. In every case the step after it returns frame 0.
    player.set_position_and_countdown(7, c.countdown);
    EXPECT_EQ(player.step().l, 7.0);
    EXPECT_EQ(player.position(), c.next_position);
    EXPECT_EQ(player.countdown(), c.next_countdown);
    EXPECT_EQ(player.step().l, 0.0);
  }
}

TEST(NoiseSection, CutoffsFollowFrequencyWidthAndEnvelope)
{
  struct Case
  {
    double freq, width, depth, e_n;
    double upper, lower;
  };
  // The expected edges follow c_hi = depth * e_n + freq + width / 2, capped at 1, and c_lo = freq
  // - width / 2, each squared and multiplied by 24000. The first case gives 0.75 and 0.25, so
  // 13500 and 1500 Hz. The last case's c_hi of 2.1 is capped to 1, giving 24000. A negative c_lo
  // (-0.5) does not square back up to 6000; it yields 0.024 Hz.
  const Case cases[] = {
      {0.5, 0.5, 0.0, 1.0, 13500.0, 1500.0},
      {1.0, 0.0, 0.0, 1.0, 24000.0, 24000.0},
      {0.0, 1.0, 0.0, 1.0, 6000.0, 0.024},
      {0.2, 0.2, 1.0, 0.5, 0.8 * 0.8 * 24000.0, 0.1 * 0.1 * 24000.0},
      {0.9, 0.4, 1.0, 1.0, 24000.0, 0.7 * 0.7 * 24000.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.freq << " " << c.width << " " << c.depth << " " << c.e_n);
    vq::NoiseSection noise;
    noise.filter_freq = c.freq;
    noise.filter_width = c.width;
    noise.filter_env_depth = c.depth;
    const vq::NoiseCutoffs f = vq::noise_cutoffs(noise, c.e_n);
    EXPECT_NEAR(f.upper, c.upper, 1e-9);
    EXPECT_NEAR(f.lower, c.lower, 1e-12);
  }
}

TEST(NoiseSection, EveryNoteStartPlaysBitIdenticalNoise)
{
  for (uint64_t type = 0; type < vq::kNumNoiseTypes; ++type)
  {
    SCOPED_TRACE(type);
    vq::NoiseSection noise;
    set_typical(noise, type);
    // Reset, run, disturb with a different envelope, then reset again. Bit-equal runs require the
    // reset to restore both the player and the filter state.
    vq::noise_reset(noise);
    const auto first = run(noise, 3000, 0.7);
    run(noise, 500, 0.2); // the previous note leaves state behind
    vq::noise_reset(noise);
    const auto second = run(noise, 3000, 0.7);
    ASSERT_EQ(first, second);
  }
}

TEST(NoiseSection, OnlyTheSelectedPlayerMoves)
{
  vq::NoiseSection noise;
  set_typical(noise, 3);
  // After 100 steps, only type 3's player has left position 0, which the reset sets for every
  // player.
  vq::noise_reset(noise);
  run(noise, 100);
  for (uint64_t type = 0; type < vq::kNumNoiseTypes; ++type)
    EXPECT_EQ(noise.bank.players[type].position() == 0, type != 3) << type;
}

TEST(NoiseSection, TypesBeyondTheLastPlayTheLastRecording)
{
  vq::NoiseSection reference;
  // Type 6 is the last of the seven recordings. Out-of-range types, UINT64_MAX included, must
  // reproduce its output exactly.
  set_typical(reference, 6);
  vq::noise_reset(reference);
  const auto expected = run(reference, 400);
  for (const uint64_t type : {uint64_t{7}, uint64_t{1000}, UINT64_MAX})
  {
    vq::NoiseSection noise;
    set_typical(noise, type);
    vq::noise_reset(noise);
    EXPECT_EQ(run(noise, 400), expected) << type;
  }
}

TEST(NoiseSection, WidthZeroIsMonoAndWidthOneKeepsTheImage)
{
  vq::NoiseSection noise;
  set_typical(noise, 0);
  noise.width = 0.0;
  vq::noise_reset(noise);
  // With width 0, both channels of every frame are exactly equal.
  for (const Stereo& s : run(noise, 1000))
    ASSERT_EQ(s.l, s.r);

  // The same section, reset and widened, must show distinct channels on more than 990 of 1000
  // frames.
  noise.width = 1.0;
  vq::noise_reset(noise);
  int differing = 0;
  for (const Stereo& s : run(noise, 1000))
    differing += s.l != s.r;
  EXPECT_GT(differing, 990);
}

TEST(NoiseSection, VolumeZeroIsExactSilenceWhilePlayersAndFiltersRun)
{
  vq::NoiseSection muted, open;
  set_typical(muted, 4);
  set_typical(open, 4);
  muted.volume = 0.0;
  vq::noise_reset(muted);
  vq::noise_reset(open);
  // Volume 0 gives exact zeros, while the player moves just as in the open section.
  for (const Stereo& s : run(muted, 700))
    ASSERT_TRUE(s.l == 0.0 && s.r == 0.0);
  run(open, 700);
  EXPECT_EQ(muted.bank.players[4].position(), open.bank.players[4].position());
  // Turned up, the muted section continues exactly where the open one is.
  muted.volume = open.volume;
  // Equal output after the volume is raised means the muted section's filters kept running; the
  // volume scales only after them.
  EXPECT_EQ(run(muted, 300), run(open, 300));
}

TEST(NoiseSection, PinkSoundsAtThreeTenthsOfTheSameContentAtUnitGain)
{
  vq::NoiseSection pink, unit;
  set_typical(pink, 1);
  set_typical(unit, 1);
  const auto image = vq::noise_recording_image(1);
  // The gain-1 decode of the same image replaces type 1's player before the reset, so only the
  // gain differs between the two sections.
  unit.bank.players[1] = LoopedRandomJumpSample(vq::decode_noise_recording(image.data(), image.size(), 1.0));
  vq::noise_reset(pink);
  vq::noise_reset(unit);
  double energy_pink = 0.0, energy_unit = 0.0;
  for (int i = 0; i < 20000; ++i)
  {
    const Stereo a = noise_step(pink, 0.9, 44100.0), b = noise_step(unit, 0.9, 44100.0);
    EXPECT_NEAR(a.l, 0.3 * b.l, 1e-9 * (1.0 + std::fabs(b.l)));
    energy_pink += a.l * a.l + a.r * a.r;
    energy_unit += b.l * b.l + b.r * b.r;
  }
  // The square root of the energy ratio must be 0.3, matching the per-frame amplitude ratio.
  EXPECT_NEAR(std::sqrt(energy_pink / energy_unit), 0.3, 1e-9);
}

namespace
{

// An engine with only the noise section audible, and one rendered note of it.
struct NoiseEngine
{
  // Each object owns one engine and a 128-frame interleaved block. The frame pointers are set in
  // the constructor body, and the destructor releases the engine.
  Engine* engine = engine_create(8);
  std::vector<double> buffer = std::vector<double>(2 * 128);
  std::vector<double*> frames = std::vector<double*>(128);

  explicit NoiseEngine(uint64_t type)
  {
    for (size_t i = 0; i < frames.size(); ++i)
      frames[i] = &buffer[2 * i];
    // The metal amp volume of 0 leaves only the noise section audible at the output.
    const std::pair<int, double> params[] = {
        {kParamMetalAmpVolume, 0.0},   {kParamNoiseType, static_cast<double>(type)},
        {kParamNoiseVolume, 0.6},      {kParamNoiseAmpDecay, 0.3},
        {kParamNoiseStereoWidth, 0.8}, {kParamNoiseFilterFreq, 0.4},
        {kParamNoiseFilterWidth, 0.7}, {kParamNoiseFilterEnvDepth, 0.4},
        {kParamMasterVolume, 1.0},
    };
    for (const auto& [index, value] : params)
      engine_set_param(engine, index, value, 0);
  }
  ~NoiseEngine() { engine_destroy(engine); }

  // Starts note 60 at velocity 100 at the given sample offset and returns 40 blocks of 128 frames
  // (5120 frames) of interleaved output.
  std::vector<double> note(int offset)
  {
    engine_note_on(engine, 60, 100, offset);
    std::vector<double> out;
    for (int block = 0; block < 40; ++block)
    {
      engine_process(engine, frames.data(), 44100, 128);
      out.insert(out.end(), buffer.begin(), buffer.end());
    }
    return out;
  }
};

} // namespace

TEST(NoiseSection, ThroughTheEngineEveryNoteIsBitIdentical)
{
  // Type 9 lies beyond the last recording.
  for (uint64_t type : {0, 4, 9})
  {
    SCOPED_TRACE(type);
    NoiseEngine e(type);
    e.note(0); // lets the master volume settle from its start value
    // Two notes with the same offset on the same engine must match exactly, so each note start has
    // to restore the noise state.
    const std::vector<double> first = e.note(17);
    const std::vector<double> second = e.note(17);
    EXPECT_EQ(first, second);
    double energy = 0.0;
    // The output is interleaved, so frame 17 begins at index 34.
    for (size_t i = 2 * 17; i < first.size(); ++i)
      energy += first[i] * first[i];
    EXPECT_GT(energy, 1.0);
    // Both channels of the 17 frames before the offset must be exactly zero.
    for (size_t i = 0; i < 2 * 17; ++i)
      EXPECT_EQ(first[i], 0.0) << "before the note's offset";
  }
}

// The first frames of the section for a falling envelope, against the formulas worked out apart from
// the section's code: the player's frames (taken from a copy of the player) through a low-pass at the
// upper cutoff and a high-pass at the lower one, both with q 0.8, times the envelope, the volume and
// 10, then the width. Same operations, same order: equal bit for bit.
TEST(NoiseSection, FirstFramesFollowTheFormulas)
{
  for (const uint64_t type : {uint64_t{1}, uint64_t{2}})
  {
    SCOPED_TRACE(testing::Message() << "type " << type);
    vq::NoiseSection noise;
    set_typical(noise, type); // volume 0.8, filter 0.5 wide 0.6, envelope depth 0.3
    noise.width = 0.6;
    vq::noise_reset(noise);
    // A copy of the player taken after the reset. Stepping it in lockstep yields the frames the
    // section reads without touching the section.
    LoopedRandomJumpSample player = noise.bank.players[type];
    // Separate filter states per channel and per stage, as the chain is low-pass then high-pass on
    // each side.
    ref::Svf lp_l, lp_r, hp_l, hp_r;
    const double sr = 48000.0;
    for (int n = 0; n < 400; ++n)
    {
      // The envelope falls linearly from 1 at frame 0 to about 0.113 at frame 399.
      const double e_n = 1.0 - n / 450.0;
      const Stereo got = vq::noise_step(noise, e_n, sr);

      const Stereo a = player.step();
      // The upper edge reaches 1 while the envelope is above 2/3.
      double c_hi = 0.3 * e_n + 0.5 + 0.6 * 0.5;
      if (c_hi > 1.0) c_hi = 1.0;
      // Constant: 0.5 - 0.3 = 0.2, so f_lo = 0.04 * 24000 = 960 Hz.
      const double c_lo = 0.5 - 0.6 * 0.5;
      const double f_hi = c_hi * c_hi * 24000.0, f_lo = c_lo * c_lo * 24000.0;
      const double bl = hp_l.high_pass(lp_l.low_pass(a.l, f_hi, 0.8, sr), f_lo, 0.8, sr);
      const double br = hp_r.high_pass(lp_r.low_pass(a.r, f_hi, 0.8, sr), f_lo, 0.8, sr);
      const double nl = bl * e_n * 0.8 * 10.0, nr = br * e_n * 0.8 * 10.0;
      // Width blends each channel with the mid: with 0.6, l = 0.6 * nl + 0.4 * mid, and width 0
      // would leave both channels at mid.
      const double mid = (nl + nr) * 0.5;
      ASSERT_EQ(got.l, 0.6 * nl + (1.0 - 0.6) * mid) << "frame " << n;
      ASSERT_EQ(got.r, 0.6 * nr + (1.0 - 0.6) * mid) << "frame " << n;
    }
  }
}
