// The editor layout: tags and their parameters, drawing order, group switching, texture and rebuilds.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "EditorInstall.h"
#include "EditorLayout.h"
#include "GraphicsLog.h"
#include "IControls.h"
#include "IGraphics.h"
#include "PresetManagerControl.h"
#include "VellacornPresetPopup.h"
#include "VellacornQuillon.h"

using namespace iplug::igraphics;

namespace
{
// Captures every graphics log line and replaces group switching with a recorder, so tests see
// which groups would be switched and in what order without touching controls.
class LayoutTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The previous sink is kept and put back in TearDown, so the capture ends with the test.
    previousSink = SetGraphicsLogSink([this](const std::string& line) { log.push_back(line); });
    plug.controlGroupHook = [this](VellacornQuillon::ControlGroup group, bool enabled)
    { groupCalls.emplace_back(group, enabled); };
  }
  void TearDown() override { SetGraphicsLogSink(previousSink); }

  // Builds into the same editor each time, so a second call is a rebuild of a populated editor.
  IGraphics& Build(const EditorLayoutOptions& options = {})
  {
    BuildEditorLayout(plug, &g, options);
    return g;
  }

  VellacornQuillon plug{iplug::InstanceInfo{}};
  IGraphics g{&plug, kEditorWidth, kEditorHeight, 60, 1.f};
  std::vector<std::string> log;
  std::vector<std::pair<VellacornQuillon::ControlGroup, bool>> groupCalls;
  GraphicsLogSink previousSink;
};

TEST_F(LayoutTest, EveryArtworkFileAndBackgroundLoadsWithoutComplaint)
{
  // Every scheme is built once; any complaint about its background or artwork would appear in the
  // log.
  for (int scheme = 0; scheme < VellacornQuillon::kColorSchemeCount; ++scheme)
  {
    plug.colorSchemeIndex = scheme;
    Build();
  }
  // The font is fetched by the setup script rather than kept with the artwork; only artwork counts here.
  std::vector<std::string> artwork;
  for (const std::string& line : log)
    if (line.find("font") == std::string::npos) artwork.push_back(line);
  // The message is built only when the check fails, so front() is read only when the list is not
  // empty.
  EXPECT_TRUE(artwork.empty()) << artwork.front();
}

TEST_F(LayoutTest, TaggedControlsAreBoundToTheirParameters)
{
  Build();
  const std::pair<int, int> cases[] = {
      {kTagClickType, kParamClickType},
      {kTagVovelType, kParamVovelType},
      {kTagRingType, kParamRingType},
      {kTagResonanceType, kParamResonanceType},
      {kTagClickVolume, kParamClickVolume},
      {kTagClickTone, kParamClickTone},
      {kTagClickDecay, kParamClickDecay},
      {kTagVovelTone, kParamVovelTone},
      {kTagVovelEnv, kParamVovelEnv},
      {kTagVovelAttack, kParamVovelAttack},
      {kTagVovelDecay, kParamVovelDecay},
      {kTagRingVol, kParamRingVol},
      {kTagRingTone, kParamRingTone},
      {kTagRingLength, kParamRingLength},
      {kTagResonanceVol, kParamResonanceVol},
      {kTagResonanceTone, kParamResonanceTone},
      {kTagResonanceDecay, kParamResonanceDecay},
      {kTagRingMod, kParamRingMod},
      {kTagFilter, kParamFilter},
      {kTagDrive, kParamDrive},
      {kTagPitch, kParamPitch},
  };
  for (const auto& [tag, param] : cases)
  {
    IControl* control = g.GetControlWithTag(tag);
    ASSERT_NE(control, nullptr) << tag;
    EXPECT_EQ(control->GetParamIdx(), param) << tag;
  }
  // The resonance "vol" caption carries a tag yet is a plain label bound to no parameter.
  IControl* volCaption = g.GetControlWithTag(kTagResonanceVolLabel);
  ASSERT_NE(dynamic_cast<IVLabelControl*>(volCaption), nullptr);
  EXPECT_EQ(volCaption->GetParamIdx(), kNoParameter);
}

TEST_F(LayoutTest, EveryParameterThatTheLayoutShowsHasAControl)
{
  Build();
  std::vector<int> controlsPerParam(kNumParams, 0);
  for (int i = 0; i < g.NControls(); ++i)
  {
    const int param = g.GetControl(i)->GetParamIdx();
    // Unbound controls return a negative index and are skipped; a parameter may have several
    // controls, such as a graph and a slider.
    if (param >= 0 && param < kNumParams) ++controlsPerParam[param];
  }
  // Knob, slider and switch parameters each have at least one control of their own.
  const int shown[] = {kParamMetalType,
                       kParamNoiseType,
                       kParamVelocity,
                       kParamMetalAmpVolume,
                       kParamMetalAmpDecay,
                       kParamMetalAmpCurve,
                       kParamMetalWidth,
                       kParamMetalTone,
                       kParamMetalMod,
                       kParamMetalFilterFreq,
                       kParamMetalFilterWidth,
                       kParamMetalFilterEnvDepth,
                       kParamNoiseVolume,
                       kParamNoiseAmpDecay,
                       kParamNoiseAmpEnvCurve,
                       kParamNoiseStereoWidth,
                       kParamNoiseFilterFreq,
                       kParamNoiseFilterWidth,
                       kParamNoiseFilterEnvDepth,
                       kParamClickOnOff,
                       kParamVovelOnOff,
                       kParamRingOnOff,
                       kParamResonanceOnOff,
                       kParamRingModOnOff,
                       kParamFilterOnOff,
                       kParamDriveOnOff,
                       kParamMasterVolume,
                       kParamNoteIn};
  for (int param : shown)
    EXPECT_GE(controlsPerParam[param], 1) << param;
}

TEST_F(LayoutTest, StartsWithTheBackgroundAndEndsWithTwentyEightDisabledTextureTiles)
{
  Build();
  ASSERT_GT(g.NControls(), 30);
  EXPECT_NE(dynamic_cast<IVPanelControl*>(g.GetControl(0)), nullptr);
  EXPECT_NE(dynamic_cast<ISVGControl*>(g.GetControl(1)), nullptr);
  EXPECT_EQ(g.GetControl(1)->GetRECT().R, 1100.f);
  // The last 28 controls are the tiles; tile i sits at (400 × (i / 4), 400 × (i % 4)), so tile 5
  // is at (400, 400), with columns first.
  const int first = g.NControls() - 28;
  for (int i = 0; i < 28; ++i)
  {
    IControl* tile = g.GetControl(first + i);
    ASSERT_NE(dynamic_cast<IBitmapControl*>(tile), nullptr) << i;
    EXPECT_TRUE(tile->IsDisabled());
    EXPECT_EQ(tile->GetRECT().L, float(400 * (i / 4))) << i;
    EXPECT_EQ(tile->GetRECT().T, float(400 * (i % 4))) << i;
  }
  // The control just before the tiles is not a bitmap, so there are exactly 28 of them.
  EXPECT_EQ(dynamic_cast<IBitmapControl*>(g.GetControl(first - 1)), nullptr);
}

TEST_F(LayoutTest, ThePopupStartsHiddenUnderTheTextureAndThePresetBarBearsItsTag)
{
  Build();
  auto* popup = g.GetControlWithTag<VellacornPresetPopup>(kTagPresetPopup);
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->IsHidden());
  EXPECT_NE(g.GetControlWithTag<PresetManagerControl>(kTagPresetBar), nullptr);
  int popupAt = 0;
  while (g.GetControl(popupAt) != popup)
    ++popupAt;
  // The popup is attached before the tiles, so the texture is drawn over it.
  EXPECT_LT(popupAt, g.NControls() - 28);
}

TEST_F(LayoutTest, GraphsAreBoundToTheirParametersInOrder)
{
  Build();
  struct Case
  {
    float x, y;
    std::vector<int> params;
  };
  const Case cases[] = {
      {100.f, 140.f, {kParamMetalAmpDecay, kParamMetalAmpVolume, kParamMetalAmpCurve}},
      {350.f, 140.f, {kParamMetalFilterFreq, kParamMetalFilterWidth}},
      {530.f, 140.f, {kParamNoiseAmpDecay, kParamNoiseVolume, kParamNoiseAmpEnvCurve}},
      {710.f, 140.f, {kParamNoiseFilterFreq, kParamNoiseFilterWidth}},
  };
  for (const Case& c : cases)
  {
    IControl* graph = nullptr;
    // A graph is found by having as many values as it has parameters and containing the probe
    // point, e.g. (100, 140) inside the metal envelope at 30 to 260 by 100 to 180; with no break,
    // the last match wins.
    for (int i = 0; i < g.NControls(); ++i)
      if (g.GetControl(i)->NVals() == int(c.params.size()) && g.GetControl(i)->GetRECT().Contains(c.x, c.y))
        graph = g.GetControl(i);
    ASSERT_NE(graph, nullptr) << c.x;
    for (int v = 0; v < graph->NVals(); ++v)
      EXPECT_EQ(graph->GetParamIdx(v), c.params[size_t(v)]) << c.x;
  }
}

TEST_F(LayoutTest, ClicksPassThroughTheTextureToTheControlBelow)
{
  Build();
  // Each point lies inside its control and also under a texture tile; the mouse control found
  // there must be that control, not the tile.
  const std::pair<int, std::pair<float, float>> cases[] = {
      {kTagPitch, {1035.f, 550.f}}, {kTagClickVolume, {40.f, 530.f}}, {kTagFilter, {635.f, 490.f}}};
  for (const auto& [tag, point] : cases)
    EXPECT_EQ(g.GetMouseControl(point.first, point.second), g.GetControlWithTag(tag)) << tag;
}

TEST_F(LayoutTest, SwitchesTheEightGroupsFromTheCurrentValuesInOrder)
{
  using G = VellacornQuillon::ControlGroup;
  // Everything is off except vovel, and note-in is on, so only the vovel group is enabled and the
  // pitch group is disabled.
  for (int p : {kParamClickOnOff, kParamVovelOnOff, kParamRingOnOff, kParamResonanceOnOff, kParamRingModOnOff,
                kParamFilterOnOff, kParamDriveOnOff})
    plug.GetParam(p)->Set(0.0);
  plug.GetParam(kParamVovelOnOff)->Set(1.0);
  plug.GetParam(kParamNoteIn)->Set(1.0);
  Build();
  const std::vector<std::pair<G, bool>> expected = {
      {G::kClick, false},   {G::kVovel, true},   {G::kRing, false},  {G::kResonance, false},
      {G::kRingMod, false}, {G::kFilter, false}, {G::kDrive, false}, {G::kPitch, false},
  };
  // One call per group, in this fixed order, each with the state read from the current parameter
  // values.
  EXPECT_EQ(groupCalls, expected);
  EXPECT_EQ(plug.editor, &g);
}

TEST_F(LayoutTest, ARebuildReplacesEveryControlAndRestoresSizeAndScale)
{
  Build();
  const int count = g.NControls();
  // A different scale and a different scheme before the rebuild, so a build that kept old controls
  // or the old scale would show here.
  g.Resize(kEditorWidth, kEditorHeight, 1.7f, false);
  plug.colorSchemeIndex = 2;
  Build();
  EXPECT_EQ(g.NControls(), count);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), kEditorDrawScale);
  EXPECT_EQ(g.GetBounds().R, 1100.f);
  EXPECT_EQ(g.GetBounds().B, 640.f);
  EXPECT_NE(g.GetCornerResizer(), nullptr);
}

TEST_F(LayoutTest, OnlyTheVst3EditorShowsTheTrademarkCaption)
{
  Build();
  const int plain = g.NControls();
  Build(EditorLayoutOptions{true});
  // The option adds exactly one control, found below by its rectangle along the bottom edge of the
  // right column.
  ASSERT_EQ(g.NControls(), plain + 1);
  bool found = false;
  for (int i = 0; i < g.NControls(); ++i)
  {
    const IRECT& r = g.GetControl(i)->GetRECT();
    if (r.L == 790.f && r.T == 630.f && r.R == 1090.f && r.B == 640.f) found = true;
  }
  EXPECT_TRUE(found);
}

TEST_F(LayoutTest, WithoutAGraphicsObjectTheEditorIsClearedAndNothingIsBuilt)
{
  // The last editor stays as it was: nothing is removed from it, attached to it or resized.
  Build();
  // A scale of 1.5 that a build would reset, so an untouched editor is visible.
  g.Resize(kEditorWidth, kEditorHeight, 1.5f, false);
  auto controls = [this]
  {
    std::vector<IControl*> all;
    for (int i = 0; i < g.NControls(); ++i)
      all.push_back(g.GetControl(i));
    return all;
  };
  const std::vector<IControl*> before = controls();
  groupCalls.clear();

  // Without graphics the plugin forgets its editor, and the old editor keeps its controls, its
  // scale and its groups, with no hook call made.
  BuildEditorLayout(plug, nullptr);
  EXPECT_EQ(plug.editor, nullptr);
  EXPECT_EQ(controls(), before);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.5f);
  EXPECT_TRUE(groupCalls.empty()); // no editor: the groups return at once
}

TEST(EditorInstallTest, TheInstalledEditorOpensLaidOutAndClosesCleanly)
{
  VellacornQuillon plug{iplug::InstanceInfo{}};
  InstallEditor(plug);
  ASSERT_TRUE(plug.HasEditorFunctions());
  auto* first = dynamic_cast<IGraphics*>(plug.CreateUI());
  ASSERT_NE(first, nullptr);
  // The plugin points at the open editor, is cleared on close, and a second open builds a full
  // layout again.
  EXPECT_EQ(plug.editor, first);
  EXPECT_NE(first->GetControlWithTag(kTagPitch), nullptr);
  plug.CloseWindow();
  EXPECT_EQ(plug.editor, nullptr);
  auto* second = dynamic_cast<IGraphics*>(plug.CreateUI());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetControlWithTag(kTagPitch), nullptr);
  plug.CloseWindow();
}
TEST(EditorInstallTest, SectionSwitchesDisableTheirGroupsAndLeaveSwitchesAndCaptionsEnabled)
{
  VellacornQuillon plug{iplug::InstanceInfo{}};
  // All sections off and note-in on, so every grouped control including the pitch knob opens
  // disabled.
  for (int p : {kParamClickOnOff, kParamVovelOnOff, kParamRingOnOff, kParamResonanceOnOff, kParamRingModOnOff,
                kParamFilterOnOff, kParamDriveOnOff})
    plug.GetParam(p)->Set(0.0);
  plug.GetParam(kParamNoteIn)->Set(1.0);
  InstallEditor(plug);
  auto* g = dynamic_cast<IGraphics*>(plug.CreateUI());
  ASSERT_NE(g, nullptr);

  const int grouped[] = {
      kTagClickVolume,    kTagClickTone, kTagClickDecay, kTagVovelTone,  kTagVovelEnv,     kTagVovelAttack,
      kTagVovelDecay,     kTagRingVol,   kTagRingTone,   kTagRingLength, kTagResonanceVol, kTagResonanceTone,
      kTagResonanceDecay, kTagRingMod,   kTagFilter,     kTagDrive,      kTagPitch};
  for (int tag : grouped)
    EXPECT_TRUE(g->GetControlWithTag(tag)->IsDisabled()) << tag;
  // A selector keeps its own flag and disables its arrows, which follow it in the list.
  auto arrowsDisabled = [g](int tag)
  {
    int at = 0;
    while (g->GetControl(at) != g->GetControlWithTag(tag))
      ++at;
    int disabled = 0;
    // The four controls after a selector hold two disabled arrows when its group is off and none
    // when it is on.
    for (int i = at + 1; i <= at + 4 && i < g->NControls(); ++i)
      disabled += g->GetControl(i)->IsDisabled();
    return disabled;
  };
  for (int tag : {kTagClickType, kTagVovelType, kTagRingType, kTagResonanceType})
    EXPECT_EQ(arrowsDisabled(tag), 2) << tag;
  EXPECT_FALSE(g->GetControlWithTag(kTagResonanceVolLabel)->IsDisabled());
  for (int i = 0; i < g->NControls(); ++i)
  {
    IControl* c = g->GetControl(i);
    const int p = c->GetParamIdx();
    // Of the switches, only click and note-in are checked, beside master volume, velocity and
    // every label; these stay enabled whatever the groups are.
    if (p == kParamClickOnOff || p == kParamNoteIn || p == kParamMasterVolume || p == kParamVelocity ||
        dynamic_cast<IVLabelControl*>(c))
    {
      EXPECT_FALSE(c->IsDisabled()) << i;
    }
  }

  // A section switched on from the editor enables its group alone.
  plug.GetParam(kParamRingOnOff)->Set(1.0);
  // A change reported as coming from the UI switches the ring group on: its controls and arrows
  // are enabled, while the click group stays disabled.
  plug.OnParamChange(kParamRingOnOff, iplug::kSourceUI, -1);
  for (int tag : {kTagRingVol, kTagRingTone, kTagRingLength})
    EXPECT_FALSE(g->GetControlWithTag(tag)->IsDisabled()) << tag;
  EXPECT_EQ(arrowsDisabled(kTagRingType), 0);
  EXPECT_TRUE(g->GetControlWithTag(kTagClickVolume)->IsDisabled());
  plug.CloseWindow();
}
} // namespace
