// The preset popup: its columns, a click on an entry selecting that preset, any other click closing it.
#include "presetbar_rig.h"

using namespace iplug::igraphics;
using namespace p2rig;

TEST(PresetPopup, ColumnsFollowTheCategoryLists)
{
  EditorRig rig;
  const auto& children = rig.popup()->GetChildren();
  // Veil, panel, then per category a caption and its buttons.
  ASSERT_EQ(children.size(), 2u + 7u + 143u);
  EXPECT_EQ(children[0]->GetRECT(), IRECT(0, 0, 1100, 640));
  EXPECT_EQ(children[1]->GetRECT(), IRECT(50, 50, 1050, 590));
  struct Where
  {
    int category, index;
    IRECT rect;
  };
  const Where table[] = {
      {0, 0, {60, 90, 160, 110}},    {0, 21, {60, 552, 160, 572}},   {0, 22, {170, 90, 270, 110}},
      {0, 31, {170, 288, 270, 308}}, {1, 0, {280, 90, 380, 110}},    {1, 22, {390, 90, 490, 110}},
      {2, 0, {500, 90, 600, 110}},   {6, 14, {940, 398, 1040, 418}},
  };
  for (const Where& w : table)
  {
    size_t at = 2;
    for (int c = 0; c < w.category; ++c)
      at += 1 + PresetsByCategory()[c].size();
    at += 1 + w.index;
    auto* button = dynamic_cast<IVButtonControl*>(children[at]);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetRECT(), w.rect) << w.category << "," << w.index;
    EXPECT_EQ(button->GetLabelStr(), PresetsByCategory()[w.category][w.index]);
  }
  // Captions stand once per category, over its first column.
  auto* caption = dynamic_cast<IVLabelControl*>(children[2 + 33]);
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->GetStr(), "open");
  EXPECT_EQ(caption->GetRECT(), IRECT(280, 60, 380, 80));
}

TEST(PresetPopup, ClickOnAnEntrySelectsItAndCloses)
{
  EditorRig rig;
  struct Pick
  {
    float x, y;
    int category, index;
    const char* name;
  };
  const Pick picks[] = {
      {220, 100, 0, 22, "sus"},    // first button of the second "closed" column
      {220, 188, 0, 26, "vantor"}, // first "vantor"
      {830 + 50, 100 + 9 * 22, 5, 9, "vantor"},
  };
  for (const Pick& p : picks)
  {
    OpenPresetPopup(*rig.plugin);
    rig.Click(p.x, p.y);
    EXPECT_TRUE(rig.popup()->IsHidden()) << p.name;
    EXPECT_EQ(rig.Plain(kParamPresetCategory), p.category) << p.name;
    EXPECT_EQ(rig.Plain(kParamPreset), p.index) << p.name;
    EXPECT_EQ(rig.bar()->GetNameButton()->GetLabelStr(), p.name);
    EXPECT_EQ(rig.plugin->GetCurrentPresetIdx(), FactoryIndexOf(*rig.plugin, p.name));
  }
}

TEST(PresetPopup, ClickOutsideAnEntryClosesAndChangesNothing)
{
  EditorRig rig;
  rig.plugin->SelectCategoryPreset(1, 2);
  // Veil, empty panel area, a caption.
  for (auto [x, y] : {std::pair{20.f, 20.f}, std::pair{700.f, 560.f}, std::pair{100.f, 70.f}})
  {
    OpenPresetPopup(*rig.plugin);
    OpenPresetPopup(*rig.plugin); // opening twice is the same as once
    rig.host.count = 0;
    rig.Click(x, y);
    EXPECT_TRUE(rig.popup()->IsHidden());
    for (IControl* child : rig.popup()->GetChildren())
      EXPECT_TRUE(child->IsHidden());
    EXPECT_EQ(rig.host.count, 0);
    EXPECT_EQ(rig.Labels(), "open/in trouble");
  }
  // A hidden popup takes no clicks: the bar's arrow below the veil works.
  rig.Click(1065, 245);
  EXPECT_EQ(rig.Labels(), "open/prison");
}

TEST(PresetPopup, OpenWithoutEditorOrPopupDoesNothing)
{
  EditorRig rig;
  // The window is still open but the plug-in holds no editor: its popup stays closed.
  IGraphics& open = rig.ui();
  rig.plugin->editor = nullptr;
  OpenPresetPopup(*rig.plugin);
  rig.plugin->editor = &open;
  EXPECT_TRUE(rig.popup()->IsHidden());
  for (IControl* child : rig.popup()->GetChildren())
    EXPECT_TRUE(child->IsHidden());

  rig.plugin->CloseWindow();
  OpenPresetPopup(*rig.plugin); // no editor at all (the closed one is gone)
  EXPECT_EQ(rig.plugin->editor, nullptr);

  // An editor whose tag 999 holds no popup: that control is not shown as one.
  rig.plugin->CreateUI();
  rig.ui().RemoveAllControls();
  auto* other = new IVLabelControl({0, 0, 1100, 640}, "not a popup");
  other->Hide(true);
  rig.ui().AttachControl(other, kTagPopup);
  rig.host.count = 0;
  OpenPresetPopup(*rig.plugin);
  EXPECT_TRUE(other->IsHidden());
  EXPECT_EQ(rig.ui().NControls(), 1);
  EXPECT_EQ(rig.host.count, 0);
}
