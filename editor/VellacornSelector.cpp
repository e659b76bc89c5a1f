// The value selector's children, its disabled look and its wrapping steps.
#include "VellacornSelector.h"

#include "IEditorDelegate.h"
#include "IGraphics.h"
#include "IParam.h"

using namespace iplug::igraphics;

VellacornSelector::VellacornSelector(const IRECT& bounds, const ISVG& leftSvg_, const ISVG& rightSvg_,
                                     iplug::IEditorDelegate* delegate_, int paramIdx, int itemCount_,
                                     const std::string& /*label*/, const IVStyle& style_, bool /*unusedFlag*/)
    : IControl(bounds, paramIdx), IVectorBase(style_), leftSvg(leftSvg_), rightSvg(rightSvg_),
      delegate(delegate_), itemCount(itemCount_), style(style_)
{
  // The vector base's label is never drawn; a blank keeps it from claiming a label rectangle of text.
  AttachIControl(this, " ");
}

void VellacornSelector::OnAttached()
{
  IGraphics* ui = GetUI();
  if (!ui) return;
  const IRECT& b = GetRECT();
  const float xc = (b.L + b.R) / 2.f;
  const float yc = (b.T + b.B) / 2.f;

  auto* left = new ISVGButtonControl(
      IRECT(b.L, b.T, b.L + 10.f, b.B), [this](IControl*) { StepBack(); }, leftSvg, leftSvg);
  auto* right = new ISVGButtonControl(
      IRECT(b.R - 10.f, b.T, b.R, b.B), [this](IControl*) { StepForward(); }, rightSvg, rightSvg);
  auto* name =
      new IVLabelControl(IRECT(b.L + 8.f, b.T + 5.f, b.R - 8.f, b.B - 5.f), CurrentDisplayText(), style);
  auto* panel = new IVPanelControl(IRECT(xc - 16.f, yc - 3.f, xc + 16.f, yc + 3.f), "", style);
  panel->Hide(true);

  // Attaching may refuse a control (and delete it); keep only what the editor really holds.
  leftButton = static_cast<ISVGButtonControl*>(ui->AttachControl(left));
  rightButton = static_cast<ISVGButtonControl*>(ui->AttachControl(right));
  dash = static_cast<IVPanelControl*>(ui->AttachControl(panel));
  label = static_cast<IVLabelControl*>(ui->AttachControl(name));
}

void VellacornSelector::SetDisabled(bool disabled)
{
  if (label) label->Hide(disabled);
  if (rightButton) rightButton->SetDisabled(disabled);
  if (leftButton) leftButton->SetDisabled(disabled);
  if (dash) dash->Hide(!disabled);
}

void VellacornSelector::SetDirty(bool triggerAction, int valIdx)
{
  if (label) label->SetStr(CurrentDisplayText());
  IControl::SetDirty(triggerAction, valIdx);
  // An edit from this control (a double click's reset to the default, say) changed the parameter after the
  // refresh above, and the editor does not hand the sender its own change back: show the new item now.
  if (triggerAction && label) label->SetStr(CurrentDisplayText());
}

void VellacornSelector::Draw(IGraphics&) {}

std::string VellacornSelector::CurrentDisplayText() const
{
  const iplug::IParam* param = GetParam();
  if (!param) return "";
  const char* text = param->GetDisplayText(param->Value());
  return text ? text : "";
}

void VellacornSelector::StepForward()
{
  Step(1.0, true);
}

void VellacornSelector::StepBack()
{
  itemCount == 2 ? Step(1.0, true) : Step(-1.0, false);
}

void VellacornSelector::Step(double direction, bool wrapForward)
{
  // With fewer than two items there is nothing to step to (and the step size would divide by zero).
  if (itemCount < 2) return;
  const double step = 1.0 / double(itemCount - 1);
  double v = GetValue() + direction * step;
  if (wrapForward ? v > 1.0 : v < 0.0) v = wrapForward ? 0.0 : 1.0;

  const int paramIdx = GetParamIdx();
  if (delegate) delegate->BeginParamGestureFromEditor(paramIdx);
  SetValue(v);
  SetDirty(true, kNoValIdx);
  if (delegate) delegate->EndParamGestureFromEditor(paramIdx);
  if (label) label->SetStr(CurrentDisplayText());
}
