// The plug-in object with a recording fake engine: construction, MIDI, parameter changes, blocks, control
// groups, preset selection, the trigger button and release.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IPlugCreate.h"
#include "VellacornQuillon.h"
#include "fake_engine.h"

using fake_engine::Kind;

namespace
{
// Reports the app API and keeps every host notification, as index and normalized value in arrival
// order, so tests can check what the plug-in told the host.
class RecordingAPI : public iplug::IPlugAPIBase
{
public:
  iplug::EAPI GetAPI() const override { return iplug::kAPIAPP; }
  void NotifyHostOfParamValue(int idx, double normalized) override { notified.push_back({idx, normalized}); }
  std::vector<std::pair<int, double>> notified;
};

struct PluginFixture : ::testing::Test
{
  void SetUp() override
  {
    plugin = std::make_unique<VellacornQuillon>(iplug::InstanceInfo{});
    // The log is cleared after construction, so each test starts without the constructor's create
    // and 51 parameter calls.
    fake_engine::Clear();
  }
  // Stands in for an open editor: the plug-in only compares the pointer with null.
  void FakeEditorOpen()
  {
    plugin->editor = reinterpret_cast<iplug::igraphics::IGraphics*>(&editorStandIn);
    // Each group switch is recorded as the group's integer value and its enabled flag.
    plugin->controlGroupHook = [this](VellacornQuillon::ControlGroup g, bool enabled) {
      groupCalls.push_back({static_cast<int>(g), enabled});
    };
  }
  std::unique_ptr<VellacornQuillon> plugin;
  int editorStandIn = 0;
  std::vector<std::pair<int, bool>> groupCalls;
};

struct Outputs
{
  // Every sample starts at 9.0 so untouched samples stand out, and ptrs is the two-channel array
  // that ProcessBlock takes.
  explicit Outputs(int frames) : left(frames, 9.0), right(frames, 9.0)
  {
    ptrs[0] = left.data();
    ptrs[1] = right.data();
  }
  std::vector<double> left, right;
  double* ptrs[2];
};
} // namespace

TEST(PluginConstructionTest, NewObjectHoldsInitAndTheEngineReceivedAllOfIt)
{
  fake_engine::Clear();
  VellacornQuillon plugin{iplug::InstanceInfo{}};
  EXPECT_EQ(plugin.GetLastNote(), 30);
  EXPECT_EQ(plugin.GetLastVelocity(), 100);
  EXPECT_EQ(plugin.editor, nullptr);
  EXPECT_EQ(plugin.GetUI(), nullptr);
  EXPECT_EQ(plugin.GetRenderCapacity(), 8);
  EXPECT_EQ(plugin.colorSchemeCount, 6);
  const auto& calls = fake_engine::Calls();
  // One create plus one set call for each of the 51 parameters.
  ASSERT_EQ(calls.size(), 52u);
  EXPECT_EQ(calls[0].kind, Kind::kCreate);
  EXPECT_EQ(calls[0].frames, 8); // engine_create receives the render capacity
  EXPECT_EQ(calls[0].engine, plugin.GetEngine());
  const iplug::FactoryPreset* init = plugin.GetPreset(0);
  for (int i = 0; i < 51; ++i)
  {
    const fake_engine::Call& c = calls[1 + i];
    EXPECT_EQ(c.kind, Kind::kSetParam);
    EXPECT_EQ(c.index, i);
    double stored = 0;
    // Preset values sit back to back, 8 bytes each, so parameter i starts at byte 8*i.
    init->chunk.GetDouble(stored, 8 * i);
    EXPECT_EQ(c.value, stored);
    EXPECT_EQ(c.offset, 0);
    EXPECT_EQ(plugin.GetParam(i)->Value(), stored);
  }
  // Hosts still see the declared defaults.
  EXPECT_EQ(plugin.GetParam(kParamMetalAmpVolume)->GetDefault(true), 0.5);
}

TEST(PluginConstructionTest, DestructionReleasesTheEngineOnceAndCreationGivesDistinctObjects)
{
  const int before = fake_engine::LiveEngines();
  {
    // Both objects are alive at once, so each must own its own engine and the live count rises by
    // exactly two.
    std::unique_ptr<iplug::IPlugProcessor> a(CreatePlugin(iplug::InstanceInfo{}));
    std::unique_ptr<iplug::IPlugProcessor> b(CreatePlugin(iplug::InstanceInfo{}));
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(static_cast<VellacornQuillon*>(a.get())->GetEngine(),
              static_cast<VellacornQuillon*>(b.get())->GetEngine());
    EXPECT_EQ(fake_engine::LiveEngines(), before + 2);
    // Clearing before the scope ends leaves only the two destroy calls in the log.
    fake_engine::Clear();
  }
  EXPECT_EQ(fake_engine::LiveEngines(), before);
  EXPECT_EQ(fake_engine::CallsOf(Kind::kDestroy).size(), 2u);
}

TEST(PluginConstructionTest, AThrowingConstructionReleasesTheCreationLockAndLeaksNothing)
{
  const int before = fake_engine::LiveEngines();
  fake_engine::FailNextCreate();
  // The throw comes from engine_create inside the constructor, so no engine exists for this
  // object.
  EXPECT_THROW(CreatePlugin(iplug::InstanceInfo{}), std::bad_alloc);
  // A second creation does not deadlock on the lock the failed one held.
  std::unique_ptr<iplug::IPlugProcessor> next(CreatePlugin(iplug::InstanceInfo{}));
  EXPECT_NE(next, nullptr);
  next.reset();
  // The live count returning to its starting value shows the failed construction left no engine
  // behind.
  EXPECT_EQ(fake_engine::LiveEngines(), before);
}

TEST_F(PluginFixture, MidiNotesReachTheEngineAndEverythingElseIsIgnored)
{
  const struct
  {
    uint8_t status, data1, data2;
    int offset;
    Kind kind; // kCreate: no engine call expected
    int lastNote, lastVelocity;
  } rows[] = {
      {0x90, 40, 90, 3, Kind::kNoteOn, 40, 90}, {0x99, 36, 80, 0, Kind::kNoteOn, 36, 80},
      {0x9F, 50, 0, 7, Kind::kNoteOn, 50, 0}, // velocity 0 stays a note-on
      {0x80, 50, 64, 2, Kind::kNoteOff, 50, 0}, {0x8A, 61, 0, 0, Kind::kNoteOff, 50, 0},
      {0xB0, 7, 100, 0, Kind::kCreate, 50, 0},  {0xE0, 0, 64, 0, Kind::kCreate, 50, 0},
      {0xA0, 50, 10, 0, Kind::kCreate, 50, 0},  {0xD0, 10, 0, 0, Kind::kCreate, 50, 0},
      {0xC0, 3, 0, 0, Kind::kCreate, 50, 0},    {0xF0, 1, 2, 0, Kind::kCreate, 50, 0},
      {0xF8, 0, 0, 0, Kind::kCreate, 50, 0},    {0xFF, 0, 0, 0, Kind::kCreate, 50, 0},
      {0x45, 60, 60, 0, Kind::kCreate, 50, 0}, // a stray data byte
  };
  // Rows run in order on one object, so the expected last note and velocity carry over from row to
  // row. The low nibble of the status is ignored: 0x99 is still a note-on. Control change, pitch
  // bend, aftertouch, program change and system bytes call nothing and change nothing. A note-off
  // for 61 leaves the last note at 50.
  for (const auto& r : rows)
  {
    fake_engine::Clear();
    plugin->HandleMidiMessage({r.offset, r.status, r.data1, r.data2});
    SCOPED_TRACE(r.status);
    if (r.kind == Kind::kCreate)
      EXPECT_TRUE(fake_engine::Calls().empty());
    else
    {
      ASSERT_EQ(fake_engine::Calls().size(), 1u);
      const fake_engine::Call& c = fake_engine::Calls()[0];
      EXPECT_EQ(c.kind, r.kind);
      // For note calls, the Call's index field holds the note number.
      EXPECT_EQ(c.index, r.data1);
      EXPECT_EQ(c.offset, r.offset);
      if (r.kind == Kind::kNoteOn)
      {
        EXPECT_EQ(c.velocity, r.data2);
      }
    }
    EXPECT_EQ(plugin->GetLastNote(), r.lastNote);
    EXPECT_EQ(plugin->GetLastVelocity(), r.lastVelocity);
  }
}

TEST_F(PluginFixture, ParamChangeSendsTheCurrentValueWithANonNegativeOffset)
{
  // Gives the parameter a value other than its stored one, so the test checks that the current
  // value is what gets sent.
  plugin->GetParam(kParamMetalTone)->Set(0.3);
  const struct
  {
    int index, offset, expectedOffset;
  } rows[] = {{kParamMetalTone, -1, 0},
              {kParamMetalTone, 17, 17},
              {kParamMetalTone, 0, 0},
              {kParamPresetCategory, -1, 0},
              {kParamPreset, 4, 4}};
  for (const auto& r : rows)
  {
    fake_engine::Clear();
    // A negative offset such as -1 is sent as 0, and positive offsets such as 17 pass through
    // unchanged.
    plugin->OnParamChange(r.index, iplug::kSourceHost, r.offset);
    ASSERT_EQ(fake_engine::Calls().size(), 1u);
    EXPECT_EQ(fake_engine::Calls()[0].index, r.index);
    EXPECT_EQ(fake_engine::Calls()[0].value, plugin->GetParam(r.index)->Value());
    EXPECT_EQ(fake_engine::Calls()[0].offset, r.expectedOffset);
  }
  fake_engine::Clear();
  // 51 and -1 lie outside the 51 parameters, so neither reaches the engine.
  plugin->OnParamChange(51, iplug::kSourceUI, 0);
  plugin->OnParamChange(-1, iplug::kSourceUI, 0);
  EXPECT_TRUE(fake_engine::Calls().empty());
}

TEST_F(PluginFixture, OnOffChangesSwitchTheirGroupsOnlyWithAnEditor)
{
  using G = VellacornQuillon::ControlGroup;
  // Without an editor only the engine hears of it.
  plugin->controlGroupHook = [this](G g, bool on) { groupCalls.push_back({static_cast<int>(g), on}); };
  // A hook is set but the editor pointer is still null, so the engine gets its one set call and no
  // group switches.
  plugin->OnParamChange(kParamClickOnOff, iplug::kSourceUI, -1);
  EXPECT_TRUE(groupCalls.empty());
  EXPECT_EQ(fake_engine::Calls().size(), 1u);

  FakeEditorOpen();
  const struct
  {
    int index;
    double value;
    G group;
    bool enabled;
  } rows[] = {
      {kParamClickOnOff, 1, G::kClick, true},
      {kParamClickOnOff, 0, G::kClick, false},
      {kParamVovelOnOff, 1, G::kVovel, true},
      {kParamRingOnOff, 1, G::kRing, true},
      {kParamResonanceOnOff, 0, G::kResonance, false},
      {kParamRingModOnOff, 1, G::kRingMod, true},
      {kParamFilterOnOff, 1, G::kFilter, true},
      {kParamDriveOnOff, 0, G::kDrive, false},
      {kParamNoteIn, 1, G::kPitch, false},
      {kParamNoteIn, 0, G::kPitch, true}, // inverted
  };
  for (const auto& r : rows)
  {
    groupCalls.clear();
    // The value is set first because the switch is decided from the parameter's current value; for
    // kParamNoteIn, 1 disables the pitch group.
    plugin->GetParam(r.index)->Set(r.value);
    plugin->OnParamChange(r.index, iplug::kSourceUI, -1);
    ASSERT_EQ(groupCalls.size(), 1u) << r.index;
    EXPECT_EQ(groupCalls[0], (std::pair<int, bool>{static_cast<int>(r.group), r.enabled})) << r.index;
  }
  // Every other parameter, the ones once tied to editor redraws included, switches nothing.
  groupCalls.clear();
  // Walks indices 0 to 50, skipping the eight parameters that own a group.
  for (int i = 0; i < 51; ++i)
    if (i != kParamClickOnOff && i != kParamVovelOnOff && i != kParamRingOnOff && i != kParamResonanceOnOff &&
        i != kParamRingModOnOff && i != kParamFilterOnOff && i != kParamDriveOnOff && i != kParamNoteIn)
      plugin->OnParamChange(i, iplug::kSourceUI, -1);
  EXPECT_TRUE(groupCalls.empty());
  // After the editor closes the hooks are silent again.
  plugin->OnUIClose();
  EXPECT_EQ(plugin->editor, nullptr);
  // The hook is still installed, but with the editor pointer back to null it is never called.
  plugin->OnParamChange(kParamNoteIn, iplug::kSourceUI, -1);
  EXPECT_TRUE(groupCalls.empty());
}

TEST_F(PluginFixture, GroupSwitchTreatsHalfAsOffAndInvertsNoteIn)
{
  using G = VellacornQuillon::ControlGroup;
  FakeEditorOpen();
  const struct
  {
    int index;
    double value;
    int calls;
    bool enabled;
  } rows[] = {{kParamClickOnOff, 0.5, 1, false}, {kParamClickOnOff, 0.5000001, 1, true},
              {kParamNoteIn, 0.5, 1, true},      {kParamNoteIn, 1.0, 1, false},
              {kParamDriveOnOff, 0.51, 1, true}, {kParamDrive, 1.0, 0, false},
              {kParamPreset, 1.0, 0, false},     {51, 1.0, 0, false}};
  for (const auto& r : rows)
  {
    groupCalls.clear();
    plugin->SwitchControlGroupForValue(r.index, r.value);
    ASSERT_EQ(static_cast<int>(groupCalls.size()), r.calls) << r.index;
    if (r.calls)
    {
      EXPECT_EQ(groupCalls[0].second, r.enabled) << r.index << " " << r.value;
    }
  }
  // The layout's switch of every group follows the table order with the current values ("init").
  groupCalls.clear();
  plugin->SwitchAllControlGroups();
  const std::vector<std::pair<int, bool>> expected = {
      {static_cast<int>(G::kClick), false},  {static_cast<int>(G::kVovel), false},
      {static_cast<int>(G::kRing), false},   {static_cast<int>(G::kResonance), true},
      {static_cast<int>(G::kRingMod), true}, {static_cast<int>(G::kFilter), true},
      {static_cast<int>(G::kDrive), false},  {static_cast<int>(G::kPitch), true}};
  // The fixture's object still holds the values its constructor recalled, so each group's flag
  // follows those values in table order, Click first and Pitch last.
  EXPECT_EQ(groupCalls, expected);
}

TEST_F(PluginFixture, HostAutomationOffTheUIThreadSwitchesGroupsOnTheTimer)
{
  FakeEditorOpen();
  // Processing is set up and activated so the block takes the normal path.
  plugin->SetupProcessing(44100, 64);
  plugin->SetActive(true);
  // Turns the Vovel switch on at frame 3 of the block.
  const iplug::HostParamChange change{kParamVovelOnOff, 3, 1.0};
  Outputs out(16);
  groupCalls.clear();
  plugin->ProcessBlock(out.ptrs, 2, 16, {&change, 1, nullptr, 0});
  EXPECT_TRUE(groupCalls.empty()); // never from inside the block
  const auto sets = fake_engine::CallsOf(Kind::kSetParam);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].offset, 3);
  // The timer tick applies the group switch that the block deferred.
  plugin->OnEditorTimer();
  ASSERT_EQ(groupCalls.size(), 1u);
  EXPECT_EQ(groupCalls[0],
            (std::pair<int, bool>{static_cast<int>(VellacornQuillon::ControlGroup::kVovel), true}));
  plugin->SetActive(false);
}

TEST_F(PluginFixture, RenderBlockGrowsOnlyUpwardsAndCopiesFramesToChannels)
{
  // A fractional rate shows that the engine receives the truncated integer, 48000.
  plugin->SetSampleRate(48000.7);
  const struct
  {
    int frames, capacity;
  } rows[] = {{64, 64}, {4096, 4096}, {512, 4096}, {0, 4096}};
  for (const auto& r : rows)
  {
    fake_engine::Clear();
    // One extra frame shows whether anything is written past the block.
    Outputs out(r.frames + 1);
    plugin->ProcessBlock(out.ptrs, 2, r.frames);
    EXPECT_EQ(plugin->GetRenderCapacity(), r.capacity);
    const auto process = fake_engine::CallsOf(Kind::kProcess);
    ASSERT_EQ(process.size(), 1u);
    EXPECT_EQ(process[0].frames, r.frames);
    EXPECT_EQ(process[0].sampleRate, 48000); // truncated
    for (int i = 0; i < r.frames; ++i)
    {
      ASSERT_EQ(out.left[i], i + 0.25);
      ASSERT_EQ(out.right[i], -(i + 0.5));
    }
    EXPECT_EQ(out.left[r.frames], 9.0); // nothing past the block
    EXPECT_EQ(out.right[r.frames], 9.0);
  }
}

TEST_F(PluginFixture, RenderBlockSurvivesWhatHostsSend)
{
  plugin->SetSampleRate(44100);
  Outputs out(32);
  // With one channel, frame 31 gets 31.25 on the left and the right buffer stays at 9.0.
  plugin->ProcessBlock(out.ptrs, 1, 32); // one channel: only the left is written
  EXPECT_EQ(out.left[31], 31.25);
  EXPECT_EQ(out.right[0], 9.0);
  double* withNull[2] = {nullptr, out.right.data()};
  // A null channel pointer is skipped, and the right channel still receives the pattern, e.g. -5.5
  // at frame 5.
  plugin->ProcessBlock(withNull, 2, 32);
  EXPECT_EQ(out.right[5], -5.5);
  // Neither null outputs with zero channels nor null outputs with two channels may crash.
  plugin->ProcessBlock(nullptr, 0, 32);
  plugin->ProcessBlock(nullptr, 2, 32);

  // Without a usable sample rate: silence, and the engine is not asked to render.
  for (double rate : {0.0, 0.5, -44100.0, std::nan("")})
  {
    Outputs silent(8);
    plugin->SetSampleRate(rate);
    fake_engine::Clear();
    plugin->ProcessBlock(silent.ptrs, 2, 8);
    EXPECT_TRUE(fake_engine::CallsOf(Kind::kProcess).empty()) << rate;
    // The 9.0 fill is overwritten with zeros, so the outputs are cleared even though the engine is
    // skipped.
    EXPECT_EQ(silent.left[7], 0.0);
    EXPECT_EQ(silent.right[0], 0.0);
  }
}

TEST_F(PluginFixture, MaximumBlockSizeSizesTheBufferBeforeProcessing)
{
  plugin->SetupProcessing(44100, 1024);
  EXPECT_EQ(plugin->GetRenderCapacity(), 1024);
  // A smaller maximum block size after a larger one leaves the capacity unchanged.
  plugin->SetupProcessing(44100, 256); // never shrinks
  EXPECT_EQ(plugin->GetRenderCapacity(), 1024);
}

TEST_F(PluginFixture, TriggerPlaysTheLastNoteAtItsVelocity)
{
  // This first press and release happen before any note, and the later note-on makes 64 at
  // velocity 90 the last note.
  plugin->TriggerPress();
  plugin->TriggerRelease();
  plugin->HandleMidiMessage({0, 0x90, 64, 90});
  fake_engine::Clear();
  plugin->TriggerPress();
  plugin->HandleMidiMessage({0, 0x90, 70, 10}); // arrives between press and release
  plugin->TriggerRelease();
  const auto& c = fake_engine::Calls();
  // The press plays note 64 at velocity 90 and offset 0; the note-on for 70 follows; the release
  // then sends note-off for 70, the last note at that moment, not the one pressed.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].kind, Kind::kNoteOn);
  EXPECT_EQ(c[0].index, 64);
  EXPECT_EQ(c[0].velocity, 90);
  EXPECT_EQ(c[0].offset, 0);
  EXPECT_EQ(c[2].kind, Kind::kNoteOff);
  EXPECT_EQ(c[2].index, 70);
}

TEST_F(PluginFixture, CategorySelectionNeedsAnEditorWithAPresetBar)
{
  RecordingAPI api;
  plugin->SetAPI(&api);
  std::vector<std::pair<int, int>> shown;
  bool hasBar = false;
  // The hook reports whether a preset bar exists and records the selection only when it does.
  plugin->presetBarHook = [&](int c, int i)
  {
    if (hasBar) shown.push_back({c, i});
    return hasBar;
  };
  plugin->SelectCategoryPreset(3, 2); // no editor
  FakeEditorOpen();
  plugin->SelectCategoryPreset(3, 2); // editor without a bar
  // Neither attempt touches the engine, the host or the category value.
  EXPECT_TRUE(fake_engine::Calls().empty());
  EXPECT_TRUE(api.notified.empty());
  EXPECT_EQ(plugin->GetParam(kParamPresetCategory)->Value(), 0.0);

  hasBar = true;
  plugin->GetParam(kParamMetalType)->Set(2);
  plugin->GetParam(kParamVelocity)->Set(3);
  plugin->GetParam(kParamMetalTone)->Set(0.2755);
  plugin->SelectCategoryPreset(3, 2);
  EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{3, 2}}));
  EXPECT_EQ(plugin->GetParam(kParamPresetCategory)->Value(), 3.0);
  EXPECT_EQ(plugin->GetParam(kParamPreset)->Value(), 2.0);
  EXPECT_EQ(plugin->GetParam(kParamMetalType)->Value(), 2.0);
  // The 51 parameters are resent in index order, so the list can be indexed by parameter. Type 2
  // becomes 0.4 and velocity 3 becomes 0.6 after normalizing; category 3 and preset 2 become 0.03
  // and 0.02.
  ASSERT_EQ(api.notified.size(), 53u); // 51 resent, then the two bookkeeping values
  EXPECT_DOUBLE_EQ(api.notified[kParamMetalType].second, 0.4);
  EXPECT_DOUBLE_EQ(api.notified[kParamVelocity].second, 0.6);
  EXPECT_EQ(api.notified[kParamMetalTone].second, 0.2755);
  EXPECT_EQ(api.notified[51], (std::pair<int, double>{kParamPresetCategory, 0.03}));
  EXPECT_EQ(api.notified[52], (std::pair<int, double>{kParamPreset, 0.02}));
  const auto& c = fake_engine::Calls();
  // One reset, 51 resent values, the category and preset values at positions 52 and 53, then a
  // final reset: 55 calls.
  ASSERT_EQ(c.size(), 1u + 51u + 2u + 1u);
  EXPECT_EQ(c.front().kind, Kind::kReset);
  EXPECT_EQ(c.back().kind, Kind::kReset);
  EXPECT_EQ(c[52].index, kParamPresetCategory);
  EXPECT_EQ(c[52].value, 3.0);
  EXPECT_EQ(c[53].index, kParamPreset);
  EXPECT_EQ(c[53].value, 2.0);
}

TEST_F(PluginFixture, ResendingSwitchesTheOpenEditorsGroupsAndChangesNoValue)
{
  using G = VellacornQuillon::ControlGroup;
  FakeEditorOpen();
  plugin->GetParam(kParamClickOnOff)->Set(1);
  plugin->GetParam(kParamNoteIn)->Set(1);
  // Category 4 normalizes to 0.04, which is checked below.
  plugin->GetParam(kParamPresetCategory)->Set(4);
  std::vector<double> before;
  for (int i = 0; i < kNumParams; ++i)
    before.push_back(plugin->GetParam(i)->Value());
  RecordingAPI api;
  plugin->SetAPI(&api);
  groupCalls.clear();
  // Sends 51 host notifications and 51 engine sets without changing any value, then switches all
  // eight groups. Click comes first and is on because its switch is 1; Pitch comes last and is off
  // because NoteIn is 1 and inverted.
  plugin->ResendAllParams();
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(plugin->GetParam(i)->Value(), before[i]) << i;
  ASSERT_EQ(api.notified.size(), 51u);
  EXPECT_EQ(api.notified[kParamPresetCategory].second, 0.04);
  EXPECT_EQ(fake_engine::CallsOf(Kind::kSetParam).size(), 51u);
  ASSERT_EQ(groupCalls.size(), 8u);
  EXPECT_EQ(groupCalls.front(), (std::pair<int, bool>{static_cast<int>(G::kClick), true}));
  EXPECT_EQ(groupCalls.back(), (std::pair<int, bool>{static_cast<int>(G::kPitch), false}));
}

TEST(ColorSchemeFileTest, LoadsWhatWasSavedAndKeepsTheIndexOnGarbage)
{
  const std::string path = VellacornQuillon::GetColorSchemeFilePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.substr(path.size() - 25), "/quillon_color_scheme.txt");
  // The file is removed so the constructor finds none and the index stays 0.
  std::remove(path.c_str());
  VellacornQuillon plugin{iplug::InstanceInfo{}};
  EXPECT_EQ(plugin.colorSchemeIndex, 0); // missing file
  const struct
  {
    const char* content;
    int before, after;
  } rows[] = {{"3\nmore text", 0, 3}, {"  -2x", 0, -2}, {"9", 1, 9}, {"", 4, 4}, {"abc", 4, 4}};
  for (const auto& r : rows)
  {
    std::ofstream(path) << r.content;
    plugin.colorSchemeIndex = r.before;
    plugin.LoadColorScheme();
    EXPECT_EQ(plugin.colorSchemeIndex, r.after) << r.content;
  }
  plugin.colorSchemeIndex = 5;
  plugin.SaveColorScheme();
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only the digits are written, with no newline, and a new object reads them back in its
  // constructor.
  EXPECT_EQ(text, "5");
  VellacornQuillon next{iplug::InstanceInfo{}};
  EXPECT_EQ(next.colorSchemeIndex, 5);
  std::remove(path.c_str());
}
