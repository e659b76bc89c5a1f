/*
 * Builds the benchmark subjects from the factory preset table and plays them on an engine. A
 * subject is a named parameter set, looked up by name or category or derived from "init" by
 * switching sections on. A Player applies a subject's values once, at construction, and then
 * renders frames block by block, putting note 60 on a fixed frame grid so that every run sends the
 * same events.
 */
#include "speed_workload.h"

#include <algorithm>

#include "FactoryPresetSource.h"
#include "PresetCategories.h"

namespace vqspeed
{

namespace
{

// A name missing from the factory rows gives value-initialised Values rather than an error.
Values preset_values(const std::string& name)
{
  const std::vector<presetdesign::FactoryRow> rows = presetdesign::FactoryRows();
  const presetdesign::FactoryRow* row = presetdesign::FindFactoryRow(rows, name);
  return row ? row->values : Values{};
}

Subject preset(const std::string& name)
{
  return {name, preset_values(name), true};
}

// "init" with every on/off switch on.
Values every_section_on()
{
  Values v = preset_values("init");
  for (int index : {kParamClickOnOff, kParamVovelOnOff, kParamRingOnOff, kParamResonanceOnOff,
                    kParamRingModOnOff, kParamFilterOnOff, kParamDriveOnOff})
    v[index] = 1.0;
  return v;
}

// Every section on with the heaviest types: an eight-oscillator metal, "yell", the rattly network.
Values worst_case()
{
  Values v = every_section_on();
  v[kParamMetalType] = 1;
  v[kParamVovelType] = 3;
  v[kParamResonanceType] = 2;
  v[kParamClickType] = 2;
  return v;
}

} // namespace

std::vector<Subject> TableSubjects()
{
  return {preset("init"),
          preset("hiss"),
          preset("rustle"),
          preset("cyclone"),
          preset("tok"),
          {"every-section-on", every_section_on(), true},
          {"worst-case", worst_case(), true},
          {"idle", preset_values("init"), false}};
}

std::vector<Subject> CategorySubjects(int category)
{
  std::vector<Subject> subjects;
  for (const presetdesign::FactoryRow& row : presetdesign::FactoryRows())
    if (row.category == category) subjects.push_back({row.name, row.values, true});
  return subjects;
}

std::vector<std::string> CategoryNames()
{
  return {std::begin(kPresetCategoryNames), std::end(kPresetCategoryNames)};
}

Player::Player(Engine* engine, const Subject& subject)
    : engine_(engine), notes_(subject.notes), samples_(2 * kBlock), frames_(kBlock)
{
  // Each entry of frames_ points at one frame's pair of doubles in samples_, so the engine gets
  // kBlock pointers into a single 2 * kBlock buffer.
  for (int i = 0; i < kBlock; ++i)
    frames_[i] = &samples_[2 * static_cast<size_t>(i)];
  for (int i = 0; i < kNumParams; ++i)
    engine_set_param(engine_, i, subject.values[i], 0);
}

void Player::Play(long frames)
{
  const long end = frame_ + frames;
  while (frame_ < end)
  {
    // The last block may be short: playing 100 frames gives blocks of 64 and 36.
    const int n = static_cast<int>(std::min<long>(kBlock, end - frame_));
    if (notes_)
    {
      // Events that fall inside this block, at their offsets.
      for (long f = frame_; f < frame_ + n; ++f)
      {
        // frame_ counts from the first Play call, so the note schedule carries on across calls.
        // Note-ons fall on multiples of kNoteEvery, and event offsets are measured from the start
        // of the block.
        if (f % kNoteEvery == 0)
        {
          const uint8_t velocity = notes_played_ % 4 == 0 ? 120 : 80;
          engine_note_on(engine_, 60, velocity, static_cast<int>(f - frame_));
          ++notes_played_;
        }
        if (f % kNoteEvery == kNoteLength) engine_note_off(engine_, 60, static_cast<int>(f - frame_));
      }
    }
    engine_process(engine_, frames_.data(), kRate, n);
    frame_ += n;
  }
}

} // namespace vqspeed
