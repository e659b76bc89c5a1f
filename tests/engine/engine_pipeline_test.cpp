// The engine's entry points and polyphony pipeline: note timing within blocks, the voice state
// machine, parameter routing and conversion, creation values.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "lib/convert.h"
#include "lib/engine_impl.h"
#include "lib/voice.h"
#include "render_helper.h"

using ondrel::VoiceState;
using vqtest::Block;
using vqtest::process;

namespace
{

// Owns an 8-voice engine prepared by set_plain_metal and destroys it on scope exit. Copying is
// deleted so that engine_destroy runs exactly once.
struct EngineHandle
{
  Engine* e = engine_create(8);
  EngineHandle() { vqtest::set_plain_metal(e); }
  ~EngineHandle() { engine_destroy(e); }
  EngineHandle(const EngineHandle&) = delete;
  EngineHandle& operator=(const EngineHandle&) = delete;

  // Every test here inspects voice 0, the voice their notes are expected to land on.
  const ondrel::Voice<vq::VoiceDsp>& voice() const { return e->voices[0]; }
  VoiceState state() const { return voice().note.state; }
};

} // namespace

TEST(EnginePipeline, NoteOnOffsetWithinAndBeyondTheBlock)
{
  const int n = 64;
  const struct
  {
    int offset;
    bool sounds_in_block;
  } cases[] = {{0, true}, {2, true}, {63, false}, {64, false}, {65, false}, {100000, false}, {-1, false}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE("offset " + std::to_string(c.offset));
    EngineHandle h;
    // A previous note still sounding must vanish from the first frame of the block that starts the new one.
    engine_note_on(h.e, 40, 100, 0);
    Block warm = process(h.e, 256);
    ASSERT_TRUE(vqtest::any_nonzero(warm, 0, 256));

    engine_note_on(h.e, 60, 100, c.offset);
    Block b = process(h.e, n);
    EXPECT_EQ(h.state(), VoiceState::Playing);
    // Every oscillator starts at phase 0, so a note's first sample is silent: frame `offset` too.
    const int silent_until = c.offset >= 0 && c.offset < n ? c.offset + 1 : n;
    EXPECT_TRUE(vqtest::all_zero(b, 0, silent_until));
    EXPECT_EQ(vqtest::any_nonzero(b, silent_until, n), c.sounds_in_block && silent_until < n);
    // Out-of-range offsets still start the note (state Playing), but its envelope stays at 1,
    // which shows no frame was rendered yet.
    if (c.offset < 0 || c.offset >= n)
    {
      // Started but not moved: the next block renders the note from its frame 0.
      EXPECT_EQ(h.voice().dsp.metal_env.value, 1.0);
      EXPECT_EQ(h.voice().dsp.note_frequency, vq::note_frequency(60));
      Block next = process(h.e, n);
      EXPECT_TRUE(vqtest::all_zero(next, 0, 1));
      EXPECT_TRUE(vqtest::any_nonzero(next, 1, n));
    }
  }
}

// Calls voice_render directly, bypassing the engine's event handling, to isolate the offset shift.
TEST(EnginePipeline, OffsetNoteIsTheSameNoteShifted)
{
  // The note rendered from offset o equals the note rendered from 0, shifted by o, at the voice level.
  for (int offset : {1, 2, 17})
  {
    EngineHandle a, b;
    vq::VoiceDsp& da = a.e->voices[0].dsp;
    vq::VoiceDsp& db = b.e->voices[0].dsp;
    // The fields are state, note, velocity and the frame offset at which rendering begins.
    ondrel::VoiceNote na{VoiceState::NoteOnPending, 64, 0.5, offset};
    ondrel::VoiceNote nb{VoiceState::NoteOnPending, 64, 0.5, 0};
    Block ba(64), bb(64);
    // Both buffers start at zero, so the frames before the offset can be compared against 0.
    std::fill(ba.data.begin(), ba.data.end(), 0.0);
    std::fill(bb.data.begin(), bb.data.end(), 0.0);
    vq::voice_render(da, na, ba.frames.data(), 64, 44100);
    vq::voice_render(db, nb, bb.frames.data(), 64, 44100);
    for (int i = 0; i < offset; ++i)
      ASSERT_EQ(ba.left(i), 0.0);
    for (int i = offset; i < 64; ++i)
    {
      // Frame i of the offset note must equal frame i - offset of the unshifted note, on both
      // channels.
      ASSERT_EQ(ba.left(i), bb.left(i - offset)) << offset << " " << i;
      ASSERT_EQ(ba.right(i), bb.right(i - offset)) << offset << " " << i;
    }
  }
}

TEST(EnginePipeline, PendingEventsBeforeOneBlock)
{
  {
    SCOPED_TRACE("two note-ons: only the second starts, from its own offset");
    EngineHandle h;
    engine_note_on(h.e, 50, 30, 3);
    engine_note_on(h.e, 72, 50, 20);
    Block b = process(h.e, 64);
    // The second note-on's offset is 20 and its first sample is silent, so frames 0 to 20 are
    // zero.
    EXPECT_TRUE(vqtest::all_zero(b, 0, 21));
    EXPECT_TRUE(vqtest::any_nonzero(b, 21, 64));
    EXPECT_EQ(h.voice().note.note, 72);
    // A velocity byte becomes byte / 128: 50 gives 0.390625.
    EXPECT_EQ(h.voice().dsp.velocity, 50 / 128.0);
    EXPECT_EQ(h.voice().dsp.note_frequency, vq::note_frequency(72));
    // The replacing note-on reuses voice 0 and leaves the round-robin counter where it was.
    EXPECT_EQ(h.e->round_robin, 0u);
  }
  {
    SCOPED_TRACE("note-on then note-off: the note sounds in full and the voice is releasing");
    EngineHandle h, reference;
    engine_note_on(h.e, 60, 100, 5);
    engine_note_off(h.e, 60, 9);
    engine_note_on(reference.e, 60, 100, 5);
    Block b = process(h.e, 128);
    Block r = process(reference.e, 128);
    // A note-off inside the same block leaves this block's audio identical to a note without it.
    // Only the end state differs.
    EXPECT_EQ(b.data, r.data);
    EXPECT_EQ(h.state(), VoiceState::Releasing);
    EXPECT_EQ(reference.state(), VoiceState::Playing);
  }
  {
    SCOPED_TRACE("note-off then note-on of another note on a playing voice");
    EngineHandle h;
    engine_note_on(h.e, 60, 100, 0);
    process(h.e, 32);
    engine_note_off(h.e, 60, 0);
    engine_note_on(h.e, 62, 100, 0);
    // The later note-on replaces the pending note-off, so the voice waits to start note 62.
    EXPECT_EQ(h.state(), VoiceState::NoteOnPending);
    process(h.e, 32);
    EXPECT_EQ(h.state(), VoiceState::Playing);
    EXPECT_EQ(h.voice().note.note, 62);
  }
  {
    SCOPED_TRACE("a block of 0 frames starts the note without moving it");
    EngineHandle h, reference;
    engine_note_on(h.e, 60, 100, 7);
    engine_note_on(reference.e, 60, 100, 0);
    // A 0-frame block starts the note but renders nothing. The next 256 frames then match a note
    // started at offset 0, so offset 7 is not applied again.
    Block empty = process(h.e, 0);
    EXPECT_EQ(h.state(), VoiceState::Playing);
    EXPECT_EQ(h.voice().dsp.metal_env.value, 1.0);
    EXPECT_EQ(process(h.e, 256).data, process(reference.e, 256).data);
  }
}

// Each script's final voice state is checked. The cases include duplicate offs, offs naming
// another note, 0-frame blocks, resets and long blocks that let envelopes end.
TEST(EnginePipeline, VoiceStateMachine)
{
  // Each script is a sequence of events: n = note-on 60, m = note-on 61, f = note-off 60,
  // p = a block of 64 frames, z = a block of 0 frames, r = engine reset, s = a 2-second block.
  const struct
  {
    const char* script;
    VoiceState expected;
  } cases[] = {
      {"", VoiceState::Idle},
      {"f", VoiceState::Idle},
      {"n", VoiceState::NoteOnPending},
      {"nf", VoiceState::NoteOnOffPending},
      {"nfn", VoiceState::NoteOnPending},
      {"np", VoiceState::Playing},
      {"npf", VoiceState::NoteOffPending},
      {"npff", VoiceState::NoteOffPending},
      {"npm", VoiceState::NoteOnPending},
      {"nmf", VoiceState::NoteOnPending}, // the off names another note
      {"npfp", VoiceState::Releasing},
      {"npfpn", VoiceState::NoteOnPending},
      {"nfz", VoiceState::Releasing},
      {"nps", VoiceState::Playing}, // ended envelopes never free a playing voice
      {"npsfp", VoiceState::Idle},  // freed in the block that settles the note-off
      {"npfs", VoiceState::Idle},
      {"npr", VoiceState::Playing}, // reset keeps the state
      {"nprfp", VoiceState::Idle},  // but its envelopes are 0, so releasing frees it
      {"nr", VoiceState::NoteOnPending},
      {"nrp", VoiceState::Playing},
  };
  for (const auto& c : cases)
  {
    EngineHandle h;
    // Long noise and metal envelopes would keep the voice for 12 s; these end within a second.
    engine_set_param(h.e, kParamMetalAmpDecay, 0.3, 0);
    engine_set_param(h.e, kParamNoiseAmpDecay, 0.3, 0);
    for (const char* p = c.script; *p; ++p)
    {
      switch (*p)
      {
      case 'n':
        engine_note_on(h.e, 60, 100, 0);
        break;
      case 'm':
        engine_note_on(h.e, 61, 100, 0);
        break;
      case 'f':
        engine_note_off(h.e, 60, 0);
        break;
      case 'p':
        process(h.e, 64);
        break;
      case 'z':
        process(h.e, 0);
        break;
      case 'r':
        engine_reset(h.e);
        break;
      case 's':
        process(h.e, 88200);
        break;
      }
    }
    EXPECT_EQ(h.state(), c.expected) << "script '" << c.script << "'";
  }
}

// Reset zeroes the voice's sound but leaves its state at Playing.
TEST(EnginePipeline, ResetSilencesAPlayingVoice)
{
  EngineHandle h;
  engine_note_on(h.e, 60, 100, 0);
  process(h.e, 64);
  engine_reset(h.e);
  EXPECT_FALSE(vq::voice_is_sounding(h.voice().dsp));
  Block b = process(h.e, 64);
  EXPECT_TRUE(vqtest::all_zero(b, 0, 64));
  EXPECT_EQ(h.state(), VoiceState::Playing);
}

TEST(EnginePipeline, VelocityBytes)
{
  const struct
  {
    uint8_t byte;
    double velocity;
  } cases[] = {{0, 0.0}, {1, 0.0078125}, {64, 0.5}, {127, 0.9921875}, {128, 1.0}, {255, 1.9921875}};
  for (const auto& c : cases)
  {
    EngineHandle h;
    engine_note_on(h.e, 60, c.byte, 0);
    EXPECT_EQ(h.voice().note.velocity, c.velocity);
    process(h.e, 16);
    EXPECT_EQ(h.voice().dsp.velocity, c.velocity);
    EXPECT_EQ(h.state(), VoiceState::Playing) << "velocity 0 is an ordinary note-on";
  }
}

TEST(EnginePipeline, SilentWithoutNotes)
{
  for (int rate : {22050, 44100, 48000, 96000})
  {
    EngineHandle h;
    for (int i = 0; i < 20; ++i)
    {
      // Alternates 1-frame blocks (when i is a multiple of 3) with 512-frame blocks at each rate.
      Block b = process(h.e, i % 3 == 0 ? 1 : 512, rate);
      ASSERT_TRUE(vqtest::all_zero(b, 0, b.size())) << rate;
    }
  }
  // A fresh engine before any parameter is silent too.
  Engine* e = engine_create(8);
  Block b = process(e, 4096);
  EXPECT_TRUE(vqtest::all_zero(b, 0, 4096));
  engine_destroy(e);
}

namespace
{

using Getter = std::function<double(const Engine&)>;

const vq::VoiceDsp& dsp(const Engine& e)
{
  return e.voices[0].dsp;
}

// The direction a switch was last set to.
double switch_on(const ondrel::SmoothSwitch& s)
{
  using S = ondrel::SmoothSwitch::State;
  // FadingIn counts as on and FadingOut as off, so the result follows the last setting rather than
  // whether the fade is finished.
  return s.state == S::On || s.state == S::FadingIn ? 1.0 : 0.0;
}

struct Route
{
  int index;
  Getter get;
  // The getter reads the engine field the index must reach; start is what that field holds right
  // after engine_create.
  double start; // value at creation
};

// Every index of the routing table with the field it lands in.
std::vector<Route> routes()
{
  using vq::VoiceDsp;
  // Entries are listed in index order, which the routing test relies on when it checks that each
  // entry's index equals its position.
  return {
      {kParamMetalType, [](const Engine& e) { return double(dsp(e).metal.type); }, 0},
      {kParamMetalAmpVolume, [](const Engine& e) { return dsp(e).metal.volume; }, 0},
      {kParamMetalAmpDecay, [](const Engine& e) { return dsp(e).metal_env.decay; }, 0},
      {kParamMetalAmpCurve, [](const Engine& e) { return dsp(e).metal_env.curve; }, 0},
      {kParamMetalWidth, [](const Engine& e) { return dsp(e).metal.width; }, 1},
      {kParamMetalTone, [](const Engine& e) { return dsp(e).metal.tone; }, 0},
      {kParamMetalMod, [](const Engine& e) { return dsp(e).metal.mod; }, 0},
      {kParamMetalFilterFreq, [](const Engine& e) { return dsp(e).metal.filter_freq; }, 0},
      {kParamMetalFilterWidth, [](const Engine& e) { return dsp(e).metal.filter_width; }, 0},
      {kParamMetalFilterEnvDepth, [](const Engine& e) { return dsp(e).metal.filter_env_depth; }, 0},
      {kParamNoiseType, [](const Engine& e) { return double(dsp(e).noise.type); }, 0},
      {kParamNoiseVolume, [](const Engine& e) { return dsp(e).noise.volume; }, 0},
      {kParamNoiseAmpDecay, [](const Engine& e) { return dsp(e).noise_env.decay; }, 0},
      {kParamNoiseAmpEnvCurve, [](const Engine& e) { return dsp(e).noise_env.curve; }, 0},
      {kParamNoiseStereoWidth, [](const Engine& e) { return dsp(e).noise.width; }, 0},
      {kParamNoiseFilterFreq, [](const Engine& e) { return dsp(e).noise.filter_freq; }, 0},
      {kParamNoiseFilterWidth, [](const Engine& e) { return dsp(e).noise.filter_width; }, 0},
      {kParamNoiseFilterEnvDepth, [](const Engine& e) { return dsp(e).noise.filter_env_depth; }, 0},
      {kParamClickOnOff, [](const Engine& e) { return switch_on(dsp(e).click_switch); }, 0},
      {kParamClickType, [](const Engine& e) { return double(dsp(e).click.type); }, 0},
      {kParamClickVolume, [](const Engine& e) { return dsp(e).click.volume; }, 0},
      {kParamClickTone, [](const Engine& e) { return dsp(e).click.tone; }, 0},
      {kParamClickDecay, [](const Engine& e) { return dsp(e).click.decay; }, 0},
      {kParamVovelOnOff, [](const Engine& e) { return switch_on(dsp(e).vovel_switch); }, 0},
      {kParamVovelType, [](const Engine& e) { return double(dsp(e).vovel.type); }, 0},
      {kParamVovelTone, [](const Engine& e) { return dsp(e).vovel.tone; }, 0},
      {kParamVovelEnv, [](const Engine& e) { return dsp(e).vovel.env_amount; }, 0},
      {kParamVovelAttack, [](const Engine& e) { return dsp(e).vovel.attack; }, 0},
      {kParamVovelDecay, [](const Engine& e) { return dsp(e).vovel.decay; }, 0},
      {kParamRingOnOff, [](const Engine& e) { return switch_on(e.chain.ring_switch); }, 0},
      {kParamRingType, [](const Engine& e) { return double(e.chain.ring.type); }, 0},
      {kParamRingVol, [](const Engine& e) { return e.chain.ring.vol; }, 0},
      {kParamRingTone, [](const Engine& e) { return e.chain.ring.tone; }, 0},
      {kParamRingLength, [](const Engine& e) { return e.chain.ring.length; }, 0},
      {kParamResonanceOnOff, [](const Engine& e) { return switch_on(e.chain.resonance_switch); }, 0},
      {kParamResonanceVol, [](const Engine& e) { return e.chain.resonance.vol; }, 0},
      {kParamResonanceType, [](const Engine& e) { return double(e.chain.resonance.type); }, 0},
      {kParamResonanceTone, [](const Engine& e) { return e.chain.resonance.tone; }, 0},
      {kParamResonanceDecay, [](const Engine& e) { return e.chain.resonance.decay; }, 0},
      {kParamRingModOnOff, [](const Engine& e) { return switch_on(dsp(e).ring_mod_switch); }, 0},
      {kParamRingMod, [](const Engine& e) { return dsp(e).ring_mod.target; }, 1},
      {kParamFilterOnOff, [](const Engine& e) { return switch_on(e.chain.filter.on); }, 0},
      {kParamFilter, [](const Engine& e) { return e.chain.filter.target; }, 0},
      {kParamDriveOnOff, [](const Engine& e) { return switch_on(e.chain.drive.on); }, 0},
      {kParamDrive, [](const Engine& e) { return e.chain.drive.target; }, 1},
      {kParamMasterVolume, [](const Engine& e) { return e.chain.master.target; }, 1},
      {kParamPitch, [](const Engine& e) { return dsp(e).pitch; }, 0},
      {kParamNoteIn, [](const Engine& e) { return dsp(e).note_in ? 1.0 : 0.0; }, 1},
      {kParamVelocity, [](const Engine& e) { return double(dsp(e).velocity_mode); }, 0},
  };
}

enum class Kind
{
  Value,
  Enumeration,
  OnOff,
  VelocityMode,
};

// Type indices are stored as integers, switches and note-in are thresholded, and the velocity mode
// is an integer capped at 6. Every other index is stored as given.
Kind kind_of(int index)
{
  switch (index)
  {
  case kParamMetalType:
  case kParamNoiseType:
  case kParamClickType:
  case kParamVovelType:
  case kParamRingType:
  case kParamResonanceType:
    return Kind::Enumeration;
  case kParamClickOnOff:
  case kParamVovelOnOff:
  case kParamRingOnOff:
  case kParamResonanceOnOff:
  case kParamRingModOnOff:
  case kParamFilterOnOff:
  case kParamDriveOnOff:
  case kParamNoteIn:
    return Kind::OnOff;
  case kParamVelocity:
    return Kind::VelocityMode;
  default:
    return Kind::Value;
  }
}

} // namespace

TEST(EngineParams, EveryIndexReachesItsOwnFieldWithItsConversion)
{
  const std::vector<Route> table = routes();
  // 49 routes covering indices 0 to 48.
  ASSERT_EQ(table.size(), 49u);
  const double nan = std::nan("");
  // The values cover truncation (2.9), a negative (-0.5), NaN, the switch threshold exactly (0.5)
  // and just above it, a value above the velocity cap (9.7), and a huge value.
  const double values[] = {2.9, -0.5, nan, 0.5, 0.5000001, 9.7, 1e30};
  Engine* e = engine_create(8);
  for (const Route& route : table)
    EXPECT_EQ(route.get(*e), route.start) << "creation value of index " << route.index;
  for (size_t r = 0; r < table.size(); ++r)
  {
    const Route& route = table[r];
    ASSERT_EQ(route.index, static_cast<int>(r));
    for (double v : values)
    {
      engine_set_param(e, route.index, v, 0);
      double expected = v;
      switch (kind_of(route.index))
      {
      case Kind::Enumeration:
        // From EnumerationExamples, 2.9 gives 2, -0.5 and NaN give 0, and 1e300 saturates to the
        // uint64 maximum.
        expected = double(vq::saturating_u64(v));
        break;
      case Kind::OnOff:
        // Strictly above 0.5: 0.5 is off and 0.5000001 is on.
        expected = v > 0.5 ? 1.0 : 0.0;
        break;
      case Kind::VelocityMode:
        // 2.9 gives 2, while 9.7 gives 9, which is capped to 6.
        expected = std::fmin(double(vq::saturating_u64(v)), 6.0);
        break;
      case Kind::Value:
        break;
      }
      const double got = route.get(*e);
      // Value indices keep NaN as given; NaN never compares equal, so it is checked with isnan.
      if (std::isnan(expected))
      {
        EXPECT_TRUE(std::isnan(got)) << "index " << route.index;
      }
      else
      {
        EXPECT_EQ(got, expected) << "index " << route.index << " value " << v;
      }
      // No other field moved.
      for (const Route& other : table)
      {
        // Every field other than the one set must still hold its creation value.
        if (other.index == route.index) continue;
        ASSERT_EQ(other.get(*e), other.start) << "index " << route.index << " moved " << other.index;
      }
    }
    // Back to the creation value, so the next index finds every other field untouched.
    engine_set_param(e, route.index, route.start, 0);
    ASSERT_EQ(route.get(*e), route.start);
  }
  engine_destroy(e);
}

TEST(EngineParams, EnumerationExamples)
{
  const struct
  {
    double value;
    uint64_t stored;
  } cases[] = {
      {2.9, 2}, {-0.5, 0}, {std::nan(""), 0}, {7.0, 7}, {1e300, std::numeric_limits<uint64_t>::max()}};
  for (const auto& c : cases)
  {
    EngineHandle h;
    engine_set_param(h.e, kParamMetalType, c.value, 0);
    engine_set_param(h.e, kParamRingType, c.value, 0);
    EXPECT_EQ(h.voice().dsp.metal.type, c.stored);
    EXPECT_EQ(h.e->chain.ring.type, c.stored);
  }
}

TEST(EngineParams, IndicesOutsideTheTableChangeNothing)
{
  EngineHandle h, reference;
  // Covers -1, 49 (one past the last index), the int extremes, and NaN values.
  for (int index : {-1, 49, 50, 51, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
    for (double v : {0.0, 1.0, 100.0, std::nan("")})
      engine_set_param(h.e, index, v, 0);
  const std::vector<Route> table = routes();
  for (const Route& r : table)
    EXPECT_EQ(r.get(*h.e), r.get(*reference.e)) << r.index;
  engine_note_on(h.e, 60, 100, 0);
  engine_note_on(reference.e, 60, 100, 0);
  // Beyond the fields, identical audio shows nothing hidden changed either.
  EXPECT_EQ(process(h.e, 512).data, process(reference.e, 512).data);
}

TEST(EngineParams, ParameterChangesWaitForTheNextBlockBoundary)
{
  // A change takes effect for the whole next block, whatever offset it carries.
  EngineHandle a, b;
  engine_note_on(a.e, 60, 100, 0);
  engine_note_on(b.e, 60, 100, 0);
  process(a.e, 64);
  process(b.e, 64);
  // Engine a's change carries offset 40 and b's carries offset 0, yet their next blocks match.
  engine_set_param(a.e, kParamMasterVolume, 0.3, 40);
  engine_set_param(b.e, kParamMasterVolume, 0.3, 0);
  EXPECT_EQ(process(a.e, 64).data, process(b.e, 64).data);
}
