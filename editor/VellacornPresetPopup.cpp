/*
 * Builds the preset popup's children once it is attached: a full-size veil that closes it, a black
 * panel inset by 50, and a caption and button columns for each category. Every child goes both to
 * the editor and to `children`, so that OpenPopup and ClosePopup show or hide them all together. A
 * click on a preset restores it through the button's delegate, records the category and index with
 * the plug-in, and closes the popup. OpenPresetPopup finds the popup by its tag.
 */
#include "VellacornPresetPopup.h"

#include "IGraphics.h"
#include "PresetCategories.h"
#include "VellacornPanel.h"
#include "VellacornQuillon.h"

using namespace iplug::igraphics;

namespace
{
constexpr int kTagPresetPopupControl = 999;
constexpr float kPanelInset = 50.f;
constexpr float kColumnLeft = 60.f;
constexpr float kColumnStep = 110.f;
constexpr float kCellWidth = 100.f;
constexpr float kCellHeight = 20.f;
constexpr float kCaptionTop = 60.f;
constexpr float kFirstButtonTop = 90.f;
constexpr float kButtonStep = 22.f;
// A category's first column holds this many buttons; the counter restarts at 0, not 1, in a new column, so
// every further column holds one more.
constexpr int kButtonsPerColumn = 22;

IVStyle PopupStyle()
{
  return DEFAULT_STYLE.WithDrawFrame(false).WithDrawShadows(false);
}
} // namespace

VellacornPresetPopup::VellacornPresetPopup(const IRECT& bounds, VellacornQuillon* plugin)
    : IControl(bounds), plugin(plugin)
{
}

VellacornPresetPopup::~VellacornPresetPopup() = default;

void VellacornPresetPopup::OnAttached()
{
  const IVStyle veilStyle = PopupStyle().WithColor(kFG, IColor(100, 90, 90, 90));
  const IVStyle panelStyle = PopupStyle().WithColor(kFG, IColor(255, 0, 0, 0));
  IVStyle captionStyle = PopupStyle();
  captionStyle.valueText = IText(20.f, IColor(255, 240, 240, 240), "Nunito", EAlign::Center, EVAlign::Middle);
  IVStyle buttonStyle = PopupStyle().WithColor(kFG, IColor(255, 240, 240, 240));
  buttonStyle.labelText = IText(22.f, IColor(255, 0, 0, 0), "Nunito", EAlign::Center, EVAlign::Middle);

  IGraphics* ui = GetUI();
  auto attach = [&](IControl* child)
  {
    children.push_back(child);
    ui->AttachControl(child);
  };

  const IRECT& r = GetRECT();
  // The veil covers the popup's whole rectangle and is attached first, so everything attached
  // after it lies above it.
  attach(new IVButtonControl(
      r, [this](IControl*) { ClosePopup(); }, "", veilStyle));
  attach(new VellacornPanel(IRECT(r.L + kPanelInset, r.T + kPanelInset, r.R - kPanelInset, r.B - kPanelInset),
                            "", panelStyle));

  // Each category starts one column step right of the last column used by the category before it.
  float x = r.L + kColumnLeft;
  for (int cat = 0; cat < kNumPresetCategories; ++cat)
  {
    // The caption sits only above a category's first column, not above its overflow columns.
    attach(new IVLabelControl(IRECT(x, r.T + kCaptionTop, x + kCellWidth, r.T + kCaptionTop + kCellHeight),
                              kPresetCategoryNames[cat], captionStyle));
    float y = r.T + kFirstButtonTop;
    int n = 0;
    const PresetCategoryList list = PresetsByCategory()[cat];
    for (int k = 0; k < static_cast<int>(list.size()); ++k)
    {
      // With r.L at 0, buttons k = 0 to 21 fill the column at x 60; k = 22 moves to x 170 and
      // resets y to the top.
      if (++n > kButtonsPerColumn)
      {
        x += kColumnStep;
        y = r.T + kFirstButtonTop;
        n = 0;
      }
      // cat and k are captured by value, and the name is looked up again at click time.
      auto select = [this, cat, k](IControl* button)
      {
        const char* name = PresetsByCategory()[cat][k];
        // The recall goes to the clicked button's plug-in object; its result does not matter: the choice is
        // recorded and the popup closes even for a name no preset bears.
        if (auto* target = dynamic_cast<VellacornQuillon*>(button->GetDelegate()))
          target->RestorePreset(name);
        if (plugin) plugin->SelectCategoryPreset(cat, k);
        ClosePopup();
      };
      attach(new IVButtonControl(IRECT(x, y, x + kCellWidth, y + kCellHeight), select, list[k], buttonStyle));
      y += kButtonStep;
    }
    // The step past the last column of this category gives the next category its own column.
    x += kColumnStep;
  }
}

void VellacornPresetPopup::ClosePopup()
{
  // The popup hides itself and each recorded child, then asks for a redraw.
  Hide(true);
  for (IControl* child : children)
    child->Hide(true);
  SetDirty(true, -1);
}

void VellacornPresetPopup::OpenPopup()
{
  Hide(false);
  SetDirty(true, -1);
  for (IControl* child : children)
    child->Hide(false);
}

void OpenPresetPopup(VellacornQuillon& plugin)
{
  // Without an open editor there is nothing to show.
  if (!plugin.editor) return;
  if (auto* popup = plugin.editor->GetControlWithTag<VellacornPresetPopup>(kTagPresetPopupControl))
    popup->OpenPopup();
}
