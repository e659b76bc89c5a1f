/*
 * Builds the preset bar as six child controls laid over an invisible parent that ignores the mouse
 * and only holds the current (category, index) address. The arrows move that address through
 * PresetsByCategory(), wrapping across categories. Each step recalls the named factory preset,
 * relabels both buttons, resends every parameter and records the address with the plug-in. From
 * outside, ShowPresetBarSelection moves the bar through plugin.presetBarHook: it finds the bar by
 * tag 1000, checks the address, and only then calls SetAddress.
 */
#include "PresetManagerControl.h"

#include <cstdio>

#include "IGraphics.h"
#include "VellacornPresetPopup.h"
#include "VellacornQuillon.h"

namespace iplug::igraphics
{

namespace
{
// Same value as kTagPresetBar; ShowPresetBarSelection finds the bar only if the layout gives it
// this tag.
constexpr int kTagPresetBarControl = 1000;
constexpr int kLabelChars = 32;
constexpr float kArrowWidth = 10.f;
// Each group is arrow, button, arrow: with r.L = 0 the category group covers 0-10, 10-110 and
// 110-120.
constexpr float kButtonWidth = 100.f;

// For example, (2, 10) is valid because the third list holds 11 names, while (2, 11) and (7, 0)
// are not.
bool IsAddress(int category, int index)
{
  if (category < 0 || category >= kNumPresetCategories) return false;
  return index >= 0 && index < static_cast<int>(PresetsByCategory()[category].size());
}

// A name formatted with "%s" into at most 32 characters.
std::string ButtonLabel(const char* name)
{
  // 32 bytes plus the terminator; snprintf cuts a longer name at 32 bytes, not 32 characters.
  char text[kLabelChars + 1];
  std::snprintf(text, sizeof text, "%s", name);
  return text;
}

int LastIndex(int category)
{
  // Gives -1 for an empty list; every list in the table has at least one name.
  return static_cast<int>(PresetsByCategory()[category].size()) - 1;
}
} // namespace

PresetManagerControl::PresetManagerControl(const IRECT& bounds, const ISVG& leftSvg, const ISVG& rightSvg,
                                           VellacornQuillon& plugin, const IVStyle& style)
    : IControl(bounds), style(style), leftSvg(leftSvg), rightSvg(rightSvg), plugin(plugin),
      categoryNames(kPresetCategoryNames)
{
  // The parent keeps only state; clicks reach the children attached over its bounds.
  SetIgnoreMouse(true);
}

PresetManagerControl::~PresetManagerControl() = default;

void PresetManagerControl::OnAttached()
{
  // The parameter values are truncated to whole numbers before the address test below.
  category = static_cast<int32_t>(plugin.GetParam(kParamPresetCategory)->Value());
  index = static_cast<int32_t>(plugin.GetParam(kParamPreset)->Value());
  // Only a state this editor did not write can hold an address outside the table; show the first preset.
  if (!IsAddress(category, index)) category = index = 0;

  IGraphics* ui = GetUI();
  const IRECT& r = GetRECT();
  VellacornQuillon* owner = &plugin;
  auto openPopup = [owner](IControl*) { OpenPresetPopup(*owner); };
  // A local helper used only during this call; the button it creates keeps this and the
  // member-function pointer, not the helper's references.
  auto arrow = [&](float left, const ISVG& svg, void (PresetManagerControl::*step)())
  {
    ui->AttachControl(new ISVGButtonControl(
        IRECT(left, r.T, left + kArrowWidth, r.B), [this, step](IControl*) { (this->*step)(); }, svg, svg));
  };
  arrow(r.L, leftSvg, &PresetManagerControl::PrevCategory);
  arrow(r.L + kArrowWidth + kButtonWidth, rightSvg, &PresetManagerControl::NextCategory);
  categoryButton = new IVButtonControl(IRECT(r.L + kArrowWidth, r.T, r.L + kArrowWidth + kButtonWidth, r.B),
                                       openPopup, "", style);
  ui->AttachControl(categoryButton);
  // With r.R = 300 the name group covers 180-190, 190-290 and 290-300.
  arrow(r.R - kButtonWidth - 2 * kArrowWidth, leftSvg, &PresetManagerControl::PrevPreset);
  arrow(r.R - kArrowWidth, rightSvg, &PresetManagerControl::NextPreset);
  nameButton = new IVButtonControl(IRECT(r.R - kArrowWidth - kButtonWidth, r.T, r.R - kArrowWidth, r.B),
                                   openPopup, "", style);
  ui->AttachControl(nameButton);
  UpdateLabels();
}

void PresetManagerControl::UpdateLabels()
{
  if (nameButton)
  {
    // Indexes the table unchecked, so the address must already be valid; OnAttached and
    // ShowPresetBarSelection ensure this.
    nameButton->SetLabelStr(ButtonLabel(PresetsByCategory()[category][index]));
    nameButton->SetDirty(false);
  }
  if (categoryButton)
  {
    categoryButton->SetLabelStr(ButtonLabel(categoryNames[category]));
    categoryButton->SetDirty(false);
  }
  SetDirty(false);
}

// No test here; ShowPresetBarSelection checks the address before calling.
void PresetManagerControl::SetAddress(int newCategory, int newIndex)
{
  category = newCategory;
  index = newIndex;
  UpdateLabels();
}

void PresetManagerControl::LoadPresetByName(VellacornQuillon& target, const char* name)
{
  // Callers set category and index first, because the category label and the SelectCategoryPreset
  // call below read them; the parameters are resent only after the restore.
  target.RestorePreset(name);
  if (nameButton)
  {
    nameButton->SetLabelStr(ButtonLabel(name));
    nameButton->SetDirty(false);
  }
  if (categoryButton)
  {
    categoryButton->SetLabelStr(ButtonLabel(categoryNames[category]));
    categoryButton->SetDirty(false);
  }
  target.ResendAllParams();
  target.SelectCategoryPreset(category, index);
}

void PresetManagerControl::NextCategory()
{
  // Wraps forward, so category 6 goes to 0.
  category = category + 1 == kNumPresetCategories ? 0 : category + 1;
  index = 0;
  LoadPresetByName(plugin, PresetsByCategory()[category][index]);
}

void PresetManagerControl::PrevCategory()
{
  category = category - 1 < 0 ? kNumPresetCategories - 1 : category - 1;
  index = 0;
  LoadPresetByName(plugin, PresetsByCategory()[category][index]);
}

void PresetManagerControl::NextPreset()
{
  // Past the last name moves to the next category's first, for example closed 31 to open 0.
  if (index + 1 > LastIndex(category))
  {
    NextCategory();
    return;
  }
  ++index;
  LoadPresetByName(plugin, PresetsByCategory()[category][index]);
}

void PresetManagerControl::PrevPreset()
{
  // Before the first name moves to the previous category's last, for example closed 0 to effect
  // 14.
  if (index - 1 < 0)
  {
    category = category - 1 < 0 ? kNumPresetCategories - 1 : category - 1;
    index = LastIndex(category);
  }
  else
    --index;
  LoadPresetByName(plugin, PresetsByCategory()[category][index]);
}

} // namespace iplug::igraphics

bool ShowPresetBarSelection(VellacornQuillon& plugin, int category, int index)
{
  // No editor means there are no controls to find, so the hook reports false.
  if (!plugin.editor) return false;
  auto* bar = plugin.editor->GetControlWithTag<iplug::igraphics::PresetManagerControl>(
      iplug::igraphics::kTagPresetBarControl);
  // The table is not bounds-tested by its users: an address outside it is refused here instead.
  if (!bar || !iplug::igraphics::IsAddress(category, index)) return false;
  bar->SetAddress(category, index);
  return true;
}

void InstallPresetBarHook(VellacornQuillon& plugin)
{
  VellacornQuillon* owner = &plugin;
  // The hook keeps only the plug-in pointer, so it stays usable as long as the plug-in lives,
  // whether or not an editor is open.
  plugin.presetBarHook = [owner](int category, int index)
  { return ShowPresetBarSelection(*owner, category, index); };
}
