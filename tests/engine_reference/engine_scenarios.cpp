/*
 * Defines the fixed catalogue of reference scenarios and renders each one to a single 64-bit
 * checksum. Build fills the catalogue once, on the first call to Scenarios. Render runs RenderOne
 * for each parameter set of a scenario with consecutive seeds; RenderOne creates a fresh engine,
 * applies the values and generates a seeded event script. It then feeds the script to the engine
 * block by block while hashing every output sample into one shared checksum. ReadReference and
 * WriteReference keep the checksums as one "name hex" line per scenario.
 */
#include "engine_scenarios.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "FactoryPresetSource.h"
#include "Ondrel/blocks/random.h"
#include "PresetCategories.h"
#include "engine.h"
#include "lib/denormals.h"

namespace vqref
{
namespace
{

// Output buffers are sized for this block; every block size Build uses is at most 4096.
constexpr int kLargestBlock = 4096;
// Random automation draws parameter indices only below this count, that is 0 through
// kParamVelocity.
constexpr int kSoundParams = kParamVelocity + 1;

// Every section on with the heaviest choices, the base of the section and type scenarios.
const std::vector<std::pair<int, double>> kEverySectionOn = {
    {kParamMetalType, 5},
    {kParamMetalAmpVolume, 0.8},
    {kParamMetalAmpDecay, 0.6},
    {kParamMetalAmpCurve, 0.5},
    {kParamMetalWidth, 0.7},
    {kParamMetalTone, 0.7},
    {kParamMetalMod, 0.6},
    {kParamMetalFilterFreq, 0.5},
    {kParamMetalFilterWidth, 0.5},
    {kParamMetalFilterEnvDepth, 0.5},
    {kParamNoiseType, 6},
    {kParamNoiseVolume, 0.7},
    {kParamNoiseAmpDecay, 0.6},
    {kParamNoiseAmpEnvCurve, 0.5},
    {kParamNoiseStereoWidth, 0.8},
    {kParamNoiseFilterFreq, 0.5},
    {kParamNoiseFilterWidth, 0.5},
    {kParamNoiseFilterEnvDepth, 0.5},
    {kParamClickOnOff, 1},
    {kParamClickType, 2},
    {kParamClickVolume, 0.8},
    {kParamClickTone, 0.5},
    {kParamClickDecay, 0.6},
    {kParamVovelOnOff, 1},
    {kParamVovelType, 3},
    {kParamVovelTone, 0.5},
    {kParamVovelEnv, 0.5},
    {kParamVovelAttack, 0.5},
    {kParamVovelDecay, 0.6},
    {kParamRingOnOff, 1},
    {kParamRingType, 3},
    {kParamRingVol, 0.8},
    {kParamRingTone, 0.6},
    {kParamRingLength, 1.0},
    {kParamResonanceOnOff, 1},
    {kParamResonanceVol, 0.8},
    {kParamResonanceType, 2},
    {kParamResonanceTone, 0.6},
    {kParamResonanceDecay, 1.0},
    {kParamRingModOnOff, 1},
    {kParamRingMod, 0.5},
    {kParamFilterOnOff, 1},
    {kParamFilter, 0.5},
    {kParamDriveOnOff, 1},
    {kParamDrive, 0.5},
    {kParamMasterVolume, 0.8},
    {kParamPitch, 0.5},
    {kParamNoteIn, 1},
    {kParamVelocity, 0},
};

// How random automation may set each sound parameter: a switch, an enumeration with its label count
// (the values the plug-in sends), or a continuous value in 0..1.
int EnumCount(int index)
{
  // Returns the number of values an enumeration takes, or 0 for any other parameter; automation
  // then draws 0 to count - 1.
  switch (index)
  {
  case kParamMetalType:
    return 6;
  case kParamNoiseType:
    return 7;
  case kParamClickType:
    return 3;
  case kParamVovelType:
  case kParamRingType:
  case kParamResonanceType:
    return 4;
  case kParamVelocity:
    return 6;
  default:
    return 0;
  }
}

bool IsSwitch(int index)
{
  // Switches are automated only with 0 or 1.
  switch (index)
  {
  case kParamClickOnOff:
  case kParamVovelOnOff:
  case kParamRingOnOff:
  case kParamResonanceOnOff:
  case kParamRingModOnOff:
  case kParamFilterOnOff:
  case kParamDriveOnOff:
  case kParamNoteIn:
    return true;
  default:
    return false;
  }
}

std::vector<double> EverySectionOn(const std::vector<std::pair<int, double>>& overrides = {})
{
  // Starts every parameter at 0, applies the base table, then applies the overrides, so an
  // override always wins.
  std::vector<double> v(kNumParams, 0.0);
  for (const auto& [i, x] : kEverySectionOn)
    v[i] = x;
  for (const auto& [i, x] : overrides)
    v[i] = x;
  return v;
}

// FNV-1a over the exact bytes of each sample.
struct Checksum
{
  // The standard FNV-1a 64-bit offset basis. add hashes the double's bit pattern one byte at a
  // time, low byte first, so 0.0 and -0.0, which differ only in the sign bit, give different sums.
  uint64_t h = 0xcbf29ce484222325ull;
  void add(double x)
  {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    for (int b = 0; b < 8; ++b)
    {
      h ^= (bits >> (8 * b)) & 0xff;
      h *= 0x100000001b3ull;
    }
  }
};

struct Event
{
  enum Kind
  {
    NoteOn,
    NoteOff,
    Param,
    Reset
  } kind;
  // Absolute frame from the start of the render; RenderOne turns it into an offset within the
  // block.
  int frame;
  int a = 0;      // note or parameter index
  double b = 0.0; // velocity or value
};

// The script is fixed by the scenario: a note, its note-off, a loud second note and its note-off, and
// optionally random automation and resets between them.
std::vector<Event> Script(const Scenario& s, std::mt19937_64& rng)
{
  // unit keeps the top 53 bits of a draw and scales them into [0, 1); below(n) gives 0 to n - 1.
  auto unit = [&] { return static_cast<double>(rng() >> 11) * 0x1.0p-53; };
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  const int f = s.frames;
  // Fixed notes at fractions of the span after first_note: with 6000 frames and first_note 0, the
  // note-offs fall at 2250 and 5250, and the loud note starts at 3753.
  std::vector<Event> ev = {
      {Event::NoteOn, s.first_note, 30, 100},
      {Event::NoteOff, s.first_note + (f - s.first_note) * 3 / 8, 30},
      {Event::NoteOn, s.first_note + (f - s.first_note) * 5 / 8 + 3, 64, 127},
      {Event::NoteOff, s.first_note + (f - s.first_note) * 7 / 8, 64},
  };
  if (s.automation)
  {
    // Events start within 200 frames after the first note and are spaced 40 to 439 frames apart.
    for (int frame = s.first_note + below(200); frame < f; frame += 40 + below(400))
    {
      // The roll splits events into 55% continuous values, 20% switches, 15% enumeration values,
      // 6% note-ons and 4% note-offs.
      const int roll = below(100);
      if (roll < 55)
      {
        int index;
        // Redraws until the index is continuous, that is neither a switch nor an enumeration.
        do
          index = below(kSoundParams);
        while (IsSwitch(index) || EnumCount(index) != 0);
        ev.push_back({Event::Param, frame, index, unit()});
      }
      else if (roll < 75)
      {
        int index;
        do
          index = below(kSoundParams);
        while (!IsSwitch(index));
        ev.push_back({Event::Param, frame, index, static_cast<double>(below(2))});
      }
      else if (roll < 90)
      {
        int index;
        do
          index = below(kSoundParams);
        while (EnumCount(index) == 0);
        ev.push_back({Event::Param, frame, index, static_cast<double>(below(EnumCount(index)))});
      }
      else if (roll < 96)
        ev.push_back({Event::NoteOn, frame, 20 + below(90), static_cast<double>(below(128))});
      else
        ev.push_back({Event::NoteOff, frame, 20 + below(90)});
    }
  }
  if (s.resets)
    for (int frame = s.first_note + 700 + below(500); frame < f; frame += 900 + below(1200))
      ev.push_back({Event::Reset, frame});
  // A stable sort keeps the generation order of events on the same frame, so a given seed always
  // yields the same script.
  std::stable_sort(ev.begin(), ev.end(), [](const Event& x, const Event& y) { return x.frame < y.frame; });
  return ev;
}

struct EngineDeleter
{
  void operator()(Engine* e) const { engine_destroy(e); }
};

void RenderOne(const Scenario& s, const std::vector<double>& values, uint64_t seed, Checksum& sum)
{
  // A fresh engine for each parameter set, so no state carries over from the previous set.
  std::unique_ptr<Engine, EngineDeleter> engine(engine_create(8));
  // The rattly network draws from the rendering thread's generator: seeding it makes the render exact.
  ondrel::thread_random().seed(seed);
  // The script generator takes the same seed as the thread generator but is a separate stream.
  std::mt19937_64 rng(seed);
  for (int i = 0; i < kNumParams; ++i)
    engine_set_param(engine.get(), i, values[static_cast<size_t>(i)], 0);
  const std::vector<Event> events = Script(s, rng);

  // Interleaved stereo: frames[i] points at a left/right pair inside one buffer.
  std::vector<double> samples(2 * kLargestBlock);
  std::vector<double*> frames(kLargestBlock);
  for (int i = 0; i < kLargestBlock; ++i)
    frames[static_cast<size_t>(i)] = &samples[2 * static_cast<size_t>(i)];

  size_t next = 0;
  size_t block = 0;
  for (int pos = 0; pos < s.frames; ++block)
  {
    // Block sizes cycle, and the last block is cut to what remains: 700 frames in blocks of 64 end
    // with a block of 60.
    const int n = std::min(s.block_sizes[block % s.block_sizes.size()], s.frames - pos);
    // Each event before the end of this block is applied before the block is processed, at offset
    // frame - pos. A reset takes no offset and so acts at the block start.
    for (; next < events.size() && events[next].frame < pos + n; ++next)
    {
      const Event& e = events[next];
      switch (e.kind)
      {
      case Event::NoteOn:
        engine_note_on(engine.get(), e.a, static_cast<uint8_t>(e.b), e.frame - pos);
        break;
      case Event::NoteOff:
        engine_note_off(engine.get(), e.a, e.frame - pos);
        break;
      case Event::Param:
        engine_set_param(engine.get(), e.a, e.b, e.frame - pos);
        break;
      case Event::Reset:
        engine_reset(engine.get());
        break;
      }
    }
    if (s.flush_denormals)
    {
      // The flush scope is held only around this engine_process call.
      vq::DenormalsFlushScope flush;
      engine_process(engine.get(), frames.data(), s.rate, n);
    }
    else
    {
      engine_process(engine.get(), frames.data(), s.rate, n);
    }
    // Hashes left, then right, of each frame, in order.
    for (int i = 0; i < n; ++i)
    {
      sum.add(frames[static_cast<size_t>(i)][0]);
      sum.add(frames[static_cast<size_t>(i)][1]);
    }
    pos += n;
  }
}

std::vector<double> ToVector(const presetdesign::PresetValues& v)
{
  return std::vector<double>(v.begin(), v.end());
}

std::vector<Scenario> Build()
{
  std::vector<Scenario> out;
  // Returns a reference to the scenario just added so that its flags can be set. The reference is
  // valid only until the next add, since push_back may reallocate.
  auto add = [&](std::string name, std::vector<std::vector<double>> values, int frames, int rate = 44100,
                 std::vector<int> blocks = {64}) -> Scenario&
  {
    Scenario s;
    s.name = std::move(name);
    s.values = std::move(values);
    s.frames = frames;
    s.rate = rate;
    s.block_sizes = std::move(blocks);
    // Seeds follow the position in the catalogue, so inserting a scenario earlier changes the
    // seeds, and thus the checksums, of every later one.
    s.seed = 0x5eed0000 + out.size();
    out.push_back(std::move(s));
    return out.back();
  };

  // Every factory preset, grouped by browser category, and the presets the speed figures name.
  const std::vector<presetdesign::FactoryRow> rows = presetdesign::FactoryRows();
  // Category -1 collects uncategorised rows, and empty categories are skipped. One checksum covers
  // the whole group in row order, at 700 frames per preset.
  for (int c = -1; c < kNumPresetCategories; ++c)
  {
    std::vector<std::vector<double>> values;
    for (const auto& r : rows)
      if (r.category == c) values.push_back(ToVector(r.values));
    if (values.empty()) continue;
    add(std::string("presets_") + (c < 0 ? "uncategorised" : kPresetCategoryNames[static_cast<size_t>(c)]),
        values, 700);
  }
  for (const char* name : {"init", "hiss", "rustle", "cyclone", "tok"})
    if (const presetdesign::FactoryRow* r = presetdesign::FindFactoryRow(rows, name))
      add(std::string("preset_") + name, {ToVector(r->values)}, 6000);

  // Every section on, then every value of each enumeration on top of it.
  add("every_section_on", {EverySectionOn()}, 6000);
  const struct
  {
    const char* name;
    int index;
  } enums[] = {
      {"metal_type", kParamMetalType},   {"noise_type", kParamNoiseType},
      {"click_type", kParamClickType},   {"vovel_type", kParamVovelType},
      {"ring_type", kParamRingType},     {"resonance_type", kParamResonanceType},
      {"velocity_mode", kParamVelocity},
  };
  for (const auto& e : enums)
    for (int v = 0; v < EnumCount(e.index); ++v)
      add(std::string(e.name) + "_" + std::to_string(v), {EverySectionOn({{e.index, v}})}, 2500);
  add("manual_pitch", {EverySectionOn({{kParamNoteIn, 0}, {kParamPitch, 0.3}})}, 2500);
  add("every_section_off",
      {EverySectionOn({{kParamClickOnOff, 0},
                       {kParamVovelOnOff, 0},
                       {kParamRingOnOff, 0},
                       {kParamResonanceOnOff, 0},
                       {kParamRingModOnOff, 0},
                       {kParamFilterOnOff, 0},
                       {kParamDriveOnOff, 0}})},
      2500);

  // Random automation with switches and types flipped mid-note, at every rate and block size.
  for (int rate : {22050, 44100, 48000, 96000})
    add("automation_rate_" + std::to_string(rate), {EverySectionOn()}, 5000, rate).automation = true;
  for (int block : {1, 7, 64, 333, 4096})
    add("automation_block_" + std::to_string(block), {EverySectionOn()}, 5000, 48000, {block}).automation =
        true;
  for (int k = 0; k < 3; ++k)
  {
    Scenario& s =
        add("automation_resets_" + std::to_string(k), {EverySectionOn()}, 8000, 44100, {64, 1, 333, 7, 200});
    s.automation = true;
    s.resets = true;
  }

  // A fresh engine idle before its first note, and tails that ring out to silence (with and without the
  // denormal flush the plug-in uses).
  add("idle_then_note", {EverySectionOn()}, 6000).first_note = 4000;
  const auto short_tail = EverySectionOn({{kParamMetalAmpDecay, 0.1},
                                          {kParamNoiseAmpDecay, 0.1},
                                          {kParamResonanceDecay, 0.3},
                                          {kParamRingLength, 0.2}});
  add("tail_to_silence", {short_tail}, 22050, 22050, {256});
  // One second at 22050 Hz, in blocks of 256.
  add("tail_to_silence_flushed", {short_tail}, 22050, 22050, {256}).flush_denormals = true;
  return out;
}

} // namespace

uint64_t Render(const Scenario& s)
{
  Checksum sum;
  uint64_t seed = s.seed;
  // Parameter sets take consecutive seeds and all feed one checksum, so reordering them changes
  // the result.
  for (const auto& values : s.values)
    RenderOne(s, values, seed++, sum);
  return sum.h;
}

const std::vector<Scenario>& Scenarios()
{
  // Built on the first call and shared afterwards; the static is initialised exactly once, even
  // across threads.
  static const std::vector<Scenario> all = Build();
  return all;
}

std::string ToHex(uint64_t v)
{
  char text[17];
  // Sixteen lowercase hex digits, zero-padded; the 17th char holds the terminator.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

std::map<std::string, uint64_t> ReadReference(const std::string& path)
{
  std::map<std::string, uint64_t> sums;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
  {
    // Blank lines and lines starting with '#' are skipped. A line with fewer than two fields is
    // ignored, a repeated name keeps its last value, and an unreadable file yields an empty map.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, hex;
    if (fields >> name >> hex) sums[name] = std::stoull(hex, nullptr, 16);
  }
  return sums;
}

bool WriteReference(const std::string& path, const std::map<std::string, uint64_t>& sums)
{
  std::ofstream out(path);
  out << "# The engine's reference output: FNV-1a/64 of every sample of each scenario in\n"
         "# tests/engine_reference/engine_scenarios.cpp. Written by vq-engine-reference from a known-good\n"
         "# build; the test vq_engine_reference_tests compares every scenario with it bit for bit.\n";
  // Lines come out sorted by name, in the map's order.
  for (const auto& [name, sum] : sums)
    out << name << ' ' << ToHex(sum) << '\n';
  // Reports whether every write so far succeeded; the stream's destructor then closes the file.
  return static_cast<bool>(out);
}

} // namespace vqref
