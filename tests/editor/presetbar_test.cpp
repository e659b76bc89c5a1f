// The preset bar in an editor of a real plug-in object: its children, what its arrows load and record, and
// how SelectCategoryPreset shows a choice on it.
#include "presetbar_rig.h"

using namespace iplug::igraphics;
using namespace p2rig;

TEST(PresetBar, NewObjectShowsInitAndItsChildrenSitInTheBox)
{
  EditorRig rig;
  EXPECT_EQ(rig.Labels(), "closed/init");
  // The bar is followed by its six children in build order.
  int barAt = -1;
  for (int i = 0; i < rig.ui().NControls(); ++i)
    if (rig.ui().GetControl(i) == rig.bar()) barAt = i;
  ASSERT_GE(barAt, 0);
  const float lefts[6] = {810, 920, 820, 950, 1060, 960};
  const float rights[6] = {820, 930, 920, 960, 1070, 1060};
  for (int c = 0; c < 6; ++c)
  {
    const IRECT& r = rig.ui().GetControl(barAt + 1 + c)->GetRECT();
    EXPECT_EQ(r.L, lefts[c]) << c;
    EXPECT_EQ(r.R, rights[c]) << c;
    EXPECT_EQ(r.T, 235);
    EXPECT_EQ(r.B, 255);
  }
  EXPECT_EQ(rig.ui().GetControl(barAt + 3), rig.bar()->GetCategoryButton());
  EXPECT_EQ(rig.ui().GetControl(barAt + 6), rig.bar()->GetNameButton());
}

TEST(PresetBar, ArrowsWalkAllPresetsAsOneRing)
{
  EditorRig rig;
  struct Step
  {
    float x;             // arrow clicked
    int category, index; // address before
    int wantCategory, wantIndex;
    const char* wantName;
  };
  const Step steps[] = {
      {1065, 0, 31, 1, 0, "churn"},  // next preset past the end of "closed"
      {955, 0, 0, 6, 14, "splurge"}, // previous preset before "init"
      {925, 6, 3, 0, 0, "init"},     // next category from "effect"
      {815, 0, 0, 6, 0, "purr"},     // previous category from "closed"
      {815, 3, 5, 2, 0, "rustle"},   // previous category always lands on index 0
      {1065, 5, 8, 5, 9, "vantor"},  // onto the second "vantor"
      {1065, 6, 14, 0, 0, "init"},   // past the very last entry
  };
  for (const Step& s : steps)
  {
    rig.bar()->SetAddress(s.category, s.index);
    rig.Click(s.x, 245);
    EXPECT_EQ(rig.bar()->GetCategory(), s.wantCategory) << s.wantName;
    EXPECT_EQ(rig.bar()->GetIndex(), s.wantIndex) << s.wantName;
    EXPECT_EQ(rig.bar()->GetNameButton()->GetLabelStr(), s.wantName);
    EXPECT_EQ(rig.bar()->GetCategoryButton()->GetLabelStr(), kPresetCategoryNames[s.wantCategory]);
    EXPECT_EQ(rig.Plain(kParamPresetCategory), s.wantCategory) << s.wantName;
    EXPECT_EQ(rig.Plain(kParamPreset), s.wantIndex) << s.wantName;
    EXPECT_DOUBLE_EQ(rig.host.told[kParamPresetCategory], s.wantCategory / 100.0);
    EXPECT_DOUBLE_EQ(rig.host.told[kParamPreset], s.wantIndex / 100.0);
    EXPECT_EQ(rig.plugin->GetCurrentPresetIdx(), FactoryIndexOf(*rig.plugin, s.wantName)) << s.wantName;
  }
}

TEST(PresetBar, SecondVantorRecallsTheFirstFactoryPresetOfThatName)
{
  EditorRig rig;
  rig.bar()->SetAddress(5, 8);
  rig.Click(1065, 245);
  EXPECT_EQ(rig.plugin->GetCurrentPresetIdx(), 27);
}

TEST(PresetBar, SelectCategoryPresetLabelsTheBarAndRecordsTheAddress)
{
  EditorRig rig;
  rig.plugin->SelectCategoryPreset(3, 2);
  EXPECT_EQ(rig.Labels(), "crash/solar flare");
  EXPECT_EQ(rig.Plain(kParamPresetCategory), 3);
  EXPECT_EQ(rig.Plain(kParamPreset), 2);
  EXPECT_DOUBLE_EQ(rig.host.told[kParamPresetCategory], 0.03);
  EXPECT_DOUBLE_EQ(rig.host.told[kParamPreset], 0.02);

  rig.plugin->SelectCategoryPreset(0, 0);
  EXPECT_EQ(rig.Labels(), "closed/init");
  EXPECT_EQ(rig.Plain(kParamPresetCategory), 0);
}

TEST(PresetBar, HookRefusesWithoutBarOrOutsideTheTable)
{
  EditorRig rig;
  // Outside the table: nothing happens at all, the host hears nothing.
  for (auto [c, i] : {std::pair{7, 0}, std::pair{-1, 0}, std::pair{2, 11}, std::pair{0, -1}})
  {
    rig.host.count = 0;
    EXPECT_FALSE(ShowPresetBarSelection(*rig.plugin, c, i));
    rig.plugin->SelectCategoryPreset(c, i);
    EXPECT_EQ(rig.host.count, 0) << c << "," << i;
    EXPECT_EQ(rig.Labels(), "closed/init");
  }
  // An editor without a bar: the hook refuses too.
  rig.ui().RemoveAllControls();
  rig.host.count = 0;
  rig.plugin->SelectCategoryPreset(3, 2);
  EXPECT_EQ(rig.host.count, 0);
  EXPECT_EQ(rig.Plain(kParamPresetCategory), 0);
}

TEST(PresetBar, ReopenedEditorShowsTheRecordedAddressAndAStrangeOneFallsBackToInit)
{
  EditorRig rig;
  rig.plugin->SelectCategoryPreset(4, 20);
  rig.plugin->CloseWindow();
  rig.plugin->CreateUI();
  EXPECT_EQ(rig.Labels(), "noise/gong");

  // Both parameters hold integers up to 100: a state this editor never wrote.
  rig.plugin->GetParam(kParamPresetCategory)->Set(2);
  rig.plugin->GetParam(kParamPreset)->Set(60);
  rig.plugin->CloseWindow();
  rig.plugin->CreateUI();
  EXPECT_EQ(rig.Labels(), "closed/init");
}

TEST(PresetBar, ButtonsOpenThePopupAndChangeNothingElse)
{
  EditorRig rig;
  rig.plugin->SelectCategoryPreset(2, 3);
  for (float x : {870.f, 1010.f})
  {
    rig.popup()->ClosePopup();
    rig.host.count = 0;
    rig.Click(x, 245);
    EXPECT_FALSE(rig.popup()->IsHidden()) << x;
    for (IControl* child : rig.popup()->GetChildren())
      EXPECT_FALSE(child->IsHidden());
    EXPECT_EQ(rig.host.count, 0);
    EXPECT_EQ(rig.Labels(), "ride/lowkey");
  }
}
