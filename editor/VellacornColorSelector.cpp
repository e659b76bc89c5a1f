/*
 * Shows the current colour scheme's name between a left and a right arrow built when the control
 * is attached. The arrows step plugin.colorSchemeIndex through plugin.colorSchemeCount schemes.
 * Each step saves the choice, relabels the selector and then runs a full layout of the editor.
 * That layout replaces this selector with a new one, so the work that follows a press must not
 * touch this object.
 */
#include "VellacornColorSelector.h"

#include "ColorSchemes.h"
#include "IGraphics.h"
#include "VellacornQuillon.h"

using namespace iplug::igraphics;

namespace
{
constexpr float kArrowWidth = 10.f;
}

VellacornColorSelector::VellacornColorSelector(const IRECT& bounds, const ISVG& leftSvg, const ISVG& rightSvg,
                                               VellacornQuillon& plugin, const IVStyle& style)
    : IControl(bounds), IVectorBase(style), leftSvg(leftSvg), rightSvg(rightSvg), plugin(plugin), style(style)
{
  // Links the vector style base to this control, with an empty label.
  AttachIControl(this, "");
}

VellacornColorSelector::~VellacornColorSelector() = default;

void VellacornColorSelector::OnAttached()
{
  IGraphics* ui = GetUI();
  const IRECT& r = GetRECT();
  leftButton = new ISVGButtonControl(
      IRECT(r.L, r.T, r.L + kArrowWidth, r.B), [this](IControl*) { PrevScheme(); }, leftSvg, leftSvg);
  rightButton = new ISVGButtonControl(
      IRECT(r.R - kArrowWidth, r.T, r.R, r.B), [this](IControl*) { NextScheme(); }, rightSvg, rightSvg);
  // The label fills the space between the two 10-unit arrows.
  label = new IVLabelControl(IRECT(r.L + kArrowWidth, r.T, r.R - kArrowWidth, r.B), "", style);
  ui->AttachControl(leftButton);
  ui->AttachControl(rightButton);
  ui->AttachControl(label);
  UpdateSchemeLabel();
}

void VellacornColorSelector::SetDisabled(bool disabled)
{
  // The label is hidden rather than disabled, while the arrows are only disabled and stay visible.
  if (label) label->Hide(disabled);
  if (leftButton) leftButton->SetDisabled(disabled);
  if (rightButton) rightButton->SetDisabled(disabled);
}

void VellacornColorSelector::UpdateSchemeLabel()
{
  if (!label) return;
  label->SetStr(ColorSchemeName(plugin.colorSchemeIndex));
  label->SetDirty(false);
}

void VellacornColorSelector::NextScheme()
{
  plugin.colorSchemeIndex = (plugin.colorSchemeIndex + 1) % plugin.colorSchemeCount;
  ApplyScheme();
}

void VellacornColorSelector::PrevScheme()
{
  plugin.colorSchemeIndex = plugin.colorSchemeIndex - 1;
  // For example, with 5 schemes index 0 wraps to 4.
  if (plugin.colorSchemeIndex < 0) plugin.colorSchemeIndex = plugin.colorSchemeCount - 1;
  ApplyScheme();
}

void VellacornColorSelector::ApplyScheme()
{
  plugin.SaveColorScheme();
  UpdateSchemeLabel();
  // The layout deletes every control, this selector and the pressed arrow among them: it runs once the press
  // has returned, and the task holds only the plug-in object.
  VellacornQuillon* owner = &plugin;
  auto rebuild = [owner]
  {
    // The editor may close before the deferred task runs; in that case nothing is rebuilt.
    if (!owner->editor || !owner->GetUI()) return;
    // RunLayout lays the open editor out again and sends every parameter's value to the new controls.
    owner->RunLayout();
  };
  if (IGraphics* ui = GetUI())
    ui->ScheduleDeferred(rebuild);
  else
    rebuild();
}
