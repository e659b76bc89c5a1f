// The control groups: which tagged controls each on/off parameter enables or disables in the open editor.
#include "ControlGroups.h"
#include "IGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

using namespace iplug::igraphics;
using Group = VellacornQuillon::ControlGroup;

namespace
{

// Counts every SetDisabled call before passing it on, so a test can tell that a group call reached
// a control even when the state did not change, and that a control no group names was never
// touched.
class Stub : public IControl
{
public:
  Stub() : IControl(IRECT{0, 0, 10, 10}) {}
  void Draw(IGraphics&) override {}
  void SetDisabled(bool disabled) override
  {
    ++calls;
    IControl::SetDisabled(disabled);
  }
  int calls = 0;
};

// Every tag of the layout's table that a group could touch, and the neighbours that none may.
const std::vector<int> kAllTags{100, 101, 102, 103, 200, 201, 202, 203, 204, 205, 300, 301,
                                302, 303, 400, 401, 402, 403, 500, 600, 700, 800, 999, 1000};

class GroupsFixture : public ::testing::Test
{
protected:
  // The editor is a bare IGraphics of 1100 by 640; the layout is never built here, so only the
  // stubs attached in SetUp exist.
  VellacornQuillon plugin{iplug::InstanceInfo{}};
  IGraphics g{&plugin, 1100, 640};
  std::map<int, Stub*> byTag;
  Stub* untagged = nullptr;

  void SetUp() override
  {
    // Routes the plugin's group callback to the real group-to-tags mapping, so the tests below
    // exercise it on the stubs rather than on a layout.
    plugin.controlGroupHook = MakeControlGroupHook(plugin);
    // Attached first and without a tag; the tests check that no group ever calls it.
    untagged = static_cast<Stub*>(g.AttachControl(new Stub));
    for (int tag : kAllTags)
      byTag[tag] = static_cast<Stub*>(g.AttachControl(new Stub, tag));
    // Set only after every stub is attached, so no group call can run against a half-filled
    // editor.
    plugin.editor = &g;
  }
  // Returns the tags whose stubs are currently disabled; comparing sets makes the checks
  // independent of the order a group visits its tags.
  std::set<int> Disabled() const
  {
    std::set<int> tags;
    for (const auto& [tag, c] : byTag)
      if (c->IsDisabled()) tags.insert(tag);
    return tags;
  }
};

TEST_F(GroupsFixture, EachParameterSwitchesExactlyItsGroup)
{
  struct Case
  {
    int param;
    std::set<int> tags;
  } cases[] = {
      {kParamClickOnOff, {100, 101, 102, 103}},
      {kParamVovelOnOff, {200, 201, 202, 203, 204}},
      {kParamRingOnOff, {300, 301, 302, 303}},
      {kParamResonanceOnOff, {400, 401, 402, 403}},
      {kParamRingModOnOff, {500}},
      {kParamFilterOnOff, {600}},
      {kParamDriveOnOff, {700}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.param);
    // Switching to 0.0 must disable exactly this parameter's group, and switching back to 1.0 must
    // clear it; otherwise the next case would start with this group still disabled and its set
    // comparison would fail.
    plugin.SwitchControlGroupForValue(c.param, 0.0);
    EXPECT_EQ(Disabled(), c.tags);
    plugin.SwitchControlGroupForValue(c.param, 1.0);
    EXPECT_EQ(Disabled(), std::set<int>{});
  }
  EXPECT_FALSE(untagged->IsDisabled());
  EXPECT_EQ(untagged->calls, 0);
}

// The cases run in order on one fixture, so each state builds on the last: 0.5 still counts as off
// and 0.51 as on, while note-in works the other way round, disabling tag 800 at 1.0 and enabling
// it at 0.5 and at 0.0.
TEST_F(GroupsFixture, OnOnlyAboveOneHalfAndNoteInDisablesTheBaseFrequencyKnob)
{
  struct Case
  {
    int param;
    double value;
    int tag;
    bool disabled;
  } cases[] = {
      {kParamClickOnOff, 0.5, 100, true}, {kParamClickOnOff, 0.51, 100, false},
      {kParamNoteIn, 1.0, 800, true},     {kParamNoteIn, 0.5, 800, false},
      {kParamNoteIn, 0.0, 800, false},    {kParamDriveOnOff, 0.5, 700, true},
  };
  for (const Case& c : cases)
  {
    plugin.SwitchControlGroupForValue(c.param, c.value);
    EXPECT_EQ(byTag[c.tag]->IsDisabled(), c.disabled) << c.param << " at " << c.value;
  }
}

TEST_F(GroupsFixture, MethodsSetTheStateWhateverItWasAndLeaveOthersAlone)
{
  plugin.SetVovelGroupEnabled(false);
  plugin.SetVovelGroupEnabled(false);
  EXPECT_EQ(Disabled(), (std::set<int>{200, 201, 202, 203, 204}));
  EXPECT_EQ(byTag[205]->calls, 0); // the resonance "vol" caption belongs to no group
  // Two calls on tag 200 prove that the method calls SetDisabled every time, even when the control
  // is already disabled.
  EXPECT_EQ(byTag[200]->calls, 2);
  plugin.SetPitchKnobEnabled(false);
  plugin.SetVovelGroupEnabled(true);
  // Enabling the vovel group leaves the pitch knob, tag 800, disabled, so each method touches only
  // its own group.
  EXPECT_EQ(Disabled(), std::set<int>{800});
  plugin.SetPitchKnobEnabled(true);
  EXPECT_EQ(Disabled(), std::set<int>{});
}

TEST_F(GroupsFixture, MissingControlsAreSkippedAndNoEditorMeansNoEffect)
{
  // An editor holding only part of the ring group.
  g.RemoveAllControls();
  // Only the two stubs attached below are read from now on.
  byTag.clear();
  for (int tag : {301, 303})
    byTag[tag] = static_cast<Stub*>(g.AttachControl(new Stub, tag));
  // Tags 300 and 302 are absent, so the group must skip them and still disable the two present
  // controls.
  plugin.SetRingGroupEnabled(false);
  EXPECT_EQ(Disabled(), (std::set<int>{301, 303}));

  plugin.editor = nullptr;
  plugin.SetRingGroupEnabled(true);
  for (Group group : {Group::kClick, Group::kVovel, Group::kRing, Group::kResonance, Group::kRingMod,
                      Group::kFilter, Group::kDrive, Group::kPitch})
    SetControlGroupEnabled(plugin, group, false);
  EXPECT_EQ(Disabled(), (std::set<int>{301, 303}));
  // Still one call, so none of the nine calls made with no editor reached a control.
  EXPECT_EQ(byTag[301]->calls, 1);
}

TEST(ControlGroupTags, AreAscendingAndDisjoint)
{
  std::set<int> all;
  size_t count = 0;
  for (Group group : {Group::kClick, Group::kVovel, Group::kRing, Group::kResonance, Group::kRingMod,
                      Group::kFilter, Group::kDrive, Group::kPitch})
  {
    auto tags = ControlGroupTags(group);
    EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
    all.insert(tags.begin(), tags.end());
    count += tags.size();
  }
  EXPECT_EQ(all.size(), count);
  // The group sizes add up to 4 + 5 + 4 + 4 + 1 + 1 + 1 + 1 = 21 tags; the set being the same size
  // as this count proves that no tag is in two groups.
  EXPECT_EQ(count, 21u);
}

} // namespace
