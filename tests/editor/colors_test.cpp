// The colour schemes and their selector: names, backgrounds, the arrows' steps, the file they save and the
// rebuild of the editor.
#include "presetbar_rig.h"

using namespace iplug::igraphics;
using namespace p2rig;

// Flushes before and after the call so output buffered by stdio ends up in this capture; returns
// what run printed.
static std::string CaptureStdout(const std::function<void()>& run)
{
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  run();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Indices outside 0..5, such as 6 and -1, are expected to give an empty name and the ocean
// background, the same background as index 3.
TEST(ColorScheme, NamesAndBackgrounds)
{
  const struct
  {
    int index;
    const char* name;
    const char* background;
  } table[] = {
      {0, "grapes", "colorscheme_sunset_bg.svg"}, {1, "grass", "colorscheme_lime_bg.svg"},
      {2, "orange", "colorscheme_gold_bg.svg"},   {3, "sky", "colorscheme_ocean_bg.svg"},
      {4, "rust", "colorscheme_tan_bg.svg"},      {5, "coral", "colorscheme_tequila_sunrise_bg.svg"},
      {6, "", "colorscheme_ocean_bg.svg"},        {-1, "", "colorscheme_ocean_bg.svg"},
  };
  for (const auto& row : table)
  {
    EXPECT_STREQ(ColorSchemeName(row.index), row.name) << row.index;
    EXPECT_STREQ(ColorSchemeBackground(row.index), row.background) << row.index;
  }
}

TEST(ColorScheme, ArrowsStepSaveRelabelAndRebuild)
{
  // arrowX 1060 is the right arrow and 950 the left one; for example, no file with the right arrow
  // gives index 1 ("grass"), and "5" with the right arrow gives 0.
  struct Case
  {
    const char* file; // null: no file
    float arrowX;
    int wantIndex;
    const char* wantName;
    const char* wantFile;
  };
  const Case cases[] = {
      {nullptr, 1060, 1, "grass", "1"}, {"5", 1060, 0, "grapes", "0"}, {"0", 950, 5, "coral", "5"},
      {"9", 1060, 4, "rust", "4"},      {"9", 950, 8, "", "8"},        {"-1", 950, 5, "coral", "5"},
      {"-1", 1060, 0, "grapes", "0"},   {"-3", 1060, -2, "", "-2"},    {"3\nmore", 1060, 4, "rust", "4"},
  };
  for (const Case& c : cases)
  {
    std::unique_ptr<EditorRig> rig;
    // The rig is built inside the capture because loading prints "file doesn't exist" when no
    // scheme file is given.
    const std::string loadOut =
        CaptureStdout([&] { rig = std::make_unique<EditorRig>(c.file ? c.file : "", c.file != nullptr); });
    EXPECT_EQ(loadOut, c.file ? "" : "file doesn't exist\n");
    // Sets a preset before the step, so the labels of the rebuilt editor can be checked against it
    // afterwards.
    rig->plugin->SelectCategoryPreset(2, 4);
    const int layoutsBefore = rig->layouts;
    // Kept so the test can show that the rebuild replaced the selector instead of reusing it.
    IControl* oldSelector = rig->selector();

    const std::string stepOut = CaptureStdout([&] { rig->Click(c.arrowX, 425); });
    EXPECT_EQ(stepOut, "save colorscheme\n") << c.wantFile;
    EXPECT_EQ(rig->plugin->colorSchemeIndex, c.wantIndex);
    // The saved file holds the new index as text, even for an index such as 8 or -2 that has no
    // name.
    EXPECT_EQ(rig->data.Read(), c.wantFile);
    EXPECT_EQ(rig->layouts, layoutsBefore + 1);
    EXPECT_EQ(rig->background, ColorSchemeBackground(c.wantIndex));
    ASSERT_NE(rig->selector(), nullptr);
    EXPECT_NE(rig->selector(), oldSelector);
    EXPECT_EQ(rig->selector()->GetLabel()->GetStr(), c.wantName);
    // The new editor is closed-popup and shows the parameters' current values.
    EXPECT_TRUE(rig->popup()->IsHidden());
    EXPECT_EQ(rig->Labels(), "ride/bored");
  }
}

// Stepping with the preset popup open still rebuilds once (layouts goes from 1 to 2) and leaves
// the popup hidden; RunDeferredTasks runs the queued rebuild.
TEST(ColorScheme, StepClosesAnOpenPopup)
{
  EditorRig rig;
  OpenPresetPopup(*rig.plugin);
  CaptureStdout([&] {
    rig.selector()->NextScheme();
    rig.ui().RunDeferredTasks();
  });
  EXPECT_EQ(rig.layouts, 2);
  EXPECT_TRUE(rig.popup()->IsHidden());
}

// Pointing XDG_DATA_HOME at a folder that does not exist makes the save fail, but the index and
// label still move to the next scheme.
TEST(ColorScheme, UnwritableFolderKeepsTheNewIndexAndSaysSo)
{
  EditorRig rig;
  ::setenv("XDG_DATA_HOME", (rig.data.path + "/missing").c_str(), 1);
  const std::string out = CaptureStdout([&] { rig.Click(1060, 425); });
  EXPECT_EQ(out, "can't save colorscheme\n");
  EXPECT_EQ(rig.plugin->colorSchemeIndex, 1);
  EXPECT_EQ(rig.selector()->GetLabel()->GetStr(), "grass");
}

TEST(ColorScheme, DisablingHidesTheLabelAndDisablesTheArrows)
{
  EditorRig rig;
  VellacornColorSelector* s = rig.selector();
  for (bool d : {true, false})
  {
    s->SetDisabled(d);
    EXPECT_EQ(s->GetLabel()->IsHidden(), d);
    EXPECT_EQ(s->GetLeftButton()->IsDisabled(), d);
    EXPECT_EQ(s->GetRightButton()->IsDisabled(), d);
    // Disabling hides the label and disables the arrows, while the selector itself reports that it
    // is not disabled.
    EXPECT_FALSE(s->IsDisabled());
  }
}
