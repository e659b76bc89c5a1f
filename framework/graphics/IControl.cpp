/*
 * Base control behaviour: each control holds one or more slots pairing a parameter index with a
 * value, plus draw and target rectangles. Slot accessors ignore out-of-range indices. SetDirty
 * clamps values to 0 to 1 and marks for redraw; when asked, it sends each linked parameter through
 * the graphics object, then runs the action function. kNoValIdx as a slot index means every slot.
 */
#include "IControl.h"

#include "IGraphics.h"

#include "IEditorDelegate.h"

#include <cmath>

namespace iplug::igraphics
{

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction action)
    : mRECT(bounds), mTargetRECT(bounds), mActionFunction(std::move(action))
{
  mVals.push_back({paramIdx, 0.0});
}

IControl::IControl(const IRECT& bounds, std::initializer_list<int> params, IActionFunction action)
    : mRECT(bounds), mTargetRECT(bounds), mActionFunction(std::move(action))
{
  for (int p : params)
    mVals.push_back({p, 0.0});
  // An empty list still gets one unlinked slot, so NVals is at least 1.
  if (mVals.empty()) mVals.push_back({kNoParameter, 0.0});
}

IEditorDelegate* IControl::GetDelegate() const
{
  return mGraphics ? mGraphics->GetDelegate() : nullptr;
}

void IControl::OnMouseDown(float, float, const IMouseMod&) {}
void IControl::OnMouseUp(float, float, const IMouseMod&) {}
void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}
void IControl::OnMouseWheel(float, float, const IMouseMod&, float) {}

void IControl::OnMouseDblClick(float, float, const IMouseMod&)
{
  // Resets every slot and triggers the action, as if the user had set the values.
  SetValueToDefault(kNoValIdx);
}

void IControl::OnMouseOver(float, float, const IMouseMod&)
{
  mMouseIsOver = true;
}

void IControl::OnMouseOut()
{
  mMouseIsOver = false;
}

double IControl::GetValue(int valIdx) const
{
  return valIdx >= 0 && valIdx < NVals() ? mVals[size_t(valIdx)].value : 0.0;
}

void IControl::SetValue(double value, int valIdx)
{
  if (valIdx >= 0 && valIdx < NVals()) mVals[size_t(valIdx)].value = value;
}

int IControl::GetParamIdx(int valIdx) const
{
  return valIdx >= 0 && valIdx < NVals() ? mVals[size_t(valIdx)].paramIdx : kNoParameter;
}

const IParam* IControl::GetParam(int valIdx) const
{
  const IEditorDelegate* delegate = GetDelegate();
  return delegate ? delegate->GetParam(GetParamIdx(valIdx)) : nullptr;
}

void IControl::SetParamIdx(int paramIdx, int valIdx)
{
  if (valIdx >= 0 && valIdx < NVals()) mVals[size_t(valIdx)].paramIdx = paramIdx;
}

int IControl::LinkedToParam(int paramIdx) const
{
  if (paramIdx == kNoParameter) return kNoValIdx;
  for (int i = 0; i < NVals(); ++i)
    if (mVals[size_t(i)].paramIdx == paramIdx) return i;
  return kNoValIdx;
}

void IControl::SetValueFromDelegate(double value, int valIdx)
{
  // Only a change redraws, and no action runs, so a value from the delegate is not sent back to
  // it.
  if (GetValue(valIdx) != value)
  {
    SetValue(value, valIdx);
    SetDirty(false, valIdx);
  }
}

void IControl::SetValueToDefault(int valIdx)
{
  IEditorDelegate* delegate = GetDelegate();
  // kNoValIdx covers slots 0 to NVals() - 1; any other index covers just itself.
  const int first = valIdx == kNoValIdx ? 0 : valIdx;
  const int last = valIdx == kNoValIdx ? NVals() - 1 : valIdx;
  for (int i = first; i <= last; ++i)
    if (const IParam* param = delegate ? delegate->GetParam(GetParamIdx(i)) : nullptr)
      SetValue(param->GetDefault(true), i);
  SetDirty(true, valIdx);
}

void IControl::SetDirty(bool triggerAction, int valIdx)
{
  const int first = valIdx == kNoValIdx ? 0 : valIdx;
  const int last = valIdx == kNoValIdx ? NVals() - 1 : valIdx;
  for (int i = first; i <= last && i < NVals(); ++i)
  {
    const double v = mVals[size_t(i)].value;
    // NaN becomes 0 and values are clamped: 1.3 gives 1.0, -0.2 gives 0.0.
    mVals[size_t(i)].value = std::isnan(v) ? 0.0 : std::fmax(0.0, std::fmin(1.0, v));
  }
  mDirty = true;

  if (!triggerAction) return;
  // Slots linked to no parameter send nothing; the action function still runs.
  if (mGraphics)
    for (int i = first; i <= last && i < NVals(); ++i)
      if (mVals[size_t(i)].paramIdx != kNoParameter)
        mGraphics->SendParameterValueFromUI(mVals[size_t(i)].paramIdx, mVals[size_t(i)].value, this);
  if (mActionFunction) mActionFunction(this);
}

void IControl::SetDisabled(bool disabled)
{
  mDisabled = disabled;
  mDirty = true;
}

void IControl::Hide(bool hide)
{
  mHidden = hide;
  mDirty = true;
}

void IControl::SetRECT(const IRECT& bounds)
{
  mRECT = bounds;
  mDirty = true;
  // The area left behind needs painting as well.
  if (mGraphics) mGraphics->SetAllControlsDirty();
  OnResize();
}

void IControl::SetTargetAndDrawRECTs(const IRECT& bounds)
{
  mTargetRECT = bounds;
  // The target is set first so that OnResize, called from SetRECT, already sees it.
  SetRECT(bounds);
}

} // namespace iplug::igraphics
