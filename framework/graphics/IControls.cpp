/*
 * Implements the control bases and stock controls declared in IControls.h. IVectorBase holds a
 * style, a label and a value text, and MakeRects splits a control's bounds into label, widget and
 * value rectangles; its setters rebuild those rectangles and request a redraw of the attached
 * control with SetDirty(false). The knob and slider bases turn drags into a running
 * mMouseDragValue clamped to 0 to 1, store it with SetValue and commit it with SetDirty(true); the
 * release commits only a redraw. The button base sets the value to 1 on a press and back to 0 on
 * the release. The stock controls paint through the IGraphics primitives with their own mBlend,
 * and the corner resizer hands its drags to IGraphics::OnResizeGesture.
 */
#include "IControls.h"

#include "IEditorDelegate.h"
#include "IGraphics.h"

#include <cmath>

namespace iplug::igraphics
{

namespace
{
double Clamp01(double v)
{
  // NaN is tested first because fmin(1.0, NaN) returns 1.0, so without the test a NaN would become
  // 1; with it, NaN gives 0, 1.3 gives 1 and -0.2 gives 0.
  return std::isnan(v) ? 0.0 : std::fmax(0.0, std::fmin(1.0, v));
}

bool FineModifier(const IMouseMod& mod)
{
  // Either Ctrl or Shift selects fine mode: drags divide by ten times the gearing and the wheel
  // steps by 0.001 instead of 0.01.
  return mod.C || mod.S;
}
} // namespace

// ---- IVectorBase

IVectorBase::IVectorBase(const IVStyle& style, bool labelInWidget, bool valueInWidget)
    : mStyle(style), mLabelInWidget(labelInWidget), mValueInWidget(valueInWidget)
{
}

void IVectorBase::AttachIControl(IControl* control, const std::string& label)
{
  // The pointer is not owned; the control normally derives from this same object, so both share
  // one lifetime.
  mControl = control;
  // No rectangles are computed here, so every constructor calls MakeRects right after this.
  mLabelStr = label;
}

void IVectorBase::SetStyle(const IVStyle& style)
{
  mStyle = style;
  // Without an attached control the style is only stored, and the rectangles wait for the next
  // MakeRects.
  if (mControl)
  {
    MakeRects(mControl->GetRECT());
    // SetDirty(false) repaints without sending any value to the delegate or running the action.
    mControl->SetDirty(false);
  }
}

void IVectorBase::SetLabelStr(const std::string& s)
{
  mLabelStr = s;
  if (mControl)
  {
    MakeRects(mControl->GetRECT());
    mControl->SetDirty(false);
  }
}

void IVectorBase::SetValueStr(const std::string& s)
{
  mValueStr = s;
  // The rectangles are not rebuilt here, so a value text shown for the first time after being
  // empty at the last MakeRects gets bounds only at the next MakeRects, for example from OnResize.
  if (mControl) mControl->SetDirty(false);
}

// Example: parent (0,0,100,100), label size 14 and value size 12, both shown and not inside the
// widget, give label (0,0,100,14), value (0,88,100,100) and widget (0,14,100,88).
IRECT IVectorBase::MakeRects(const IRECT& parent)
{
  IRECT widget = parent;
  mLabelBounds = {};
  mValueBounds = {};
  if (mStyle.showLabel && !mLabelStr.empty() && !mLabelInWidget)
  {
    // Capped to the parent's height, so the widget's top never passes the parent's bottom.
    const float h = std::fmin(mStyle.labelText.size, parent.H());
    mLabelBounds = {parent.L, parent.T, parent.R, parent.T + h};
    widget.T += h;
  }
  else if (mLabelInWidget)
    mLabelBounds = parent;
  if (mStyle.showValue && !mValueStr.empty() && !mValueInWidget)
  {
    // Capped by what the label left, not by the parent, so label and value together never exceed
    // the parent's height.
    const float h = std::fmin(mStyle.valueText.size, widget.H());
    mValueBounds = {parent.L, parent.B - h, parent.R, parent.B};
    widget.B -= h;
  }
  else if (mValueInWidget)
    mValueBounds = parent;
  mWidgetBounds = widget;
  return widget;
}

void IVectorBase::DrawBackground(IGraphics& g, const IRECT& bounds)
{
  // A fully transparent kBG skips the fill; the blend comes from the attached control when there
  // is one.
  if (GetColor(kBG).A > 0) g.FillRect(GetColor(kBG), bounds, mControl ? mControl->GetBlendPtr() : nullptr);
}

void IVectorBase::DrawLabel(IGraphics& g)
{
  // An empty label rectangle, which MakeRects leaves when the label is hidden or blank and not
  // inside the widget, draws nothing.
  if (mStyle.showLabel && !mLabelStr.empty() && !mLabelBounds.Empty())
    g.DrawText(mStyle.labelText, mLabelStr, mLabelBounds, mControl ? mControl->GetBlendPtr() : nullptr);
}

void IVectorBase::DrawValue(IGraphics& g, bool)
{
  if (mStyle.showValue && !mValueStr.empty() && !mValueBounds.Empty())
    g.DrawText(mStyle.valueText, mValueStr, mValueBounds, mControl ? mControl->GetBlendPtr() : nullptr);
}

// ---- IKnobControlBase

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction, double gearing)
    : IControl(bounds, paramIdx), mDirection(direction), mGearing(gearing)
{
}

void IKnobControlBase::OnMouseDown(float, float, const IMouseMod&)
{
  // The drag starts from the current value; later steps accumulate into mMouseDragValue instead of
  // rereading GetValue.
  mMouseDown = true;
  // IGraphics::OnMouseUp shows the cursor again whenever it is still hidden, so the cursor also
  // comes back if this control is gone before the release.
  if (mHideCursorOnDrag && GetUI()) GetUI()->HideMouseCursor(true);
  mMouseDragValue = GetValue();
}

void IKnobControlBase::OnMouseUp(float, float, const IMouseMod&)
{
  if (mHideCursorOnDrag && GetUI()) GetUI()->HideMouseCursor(false);
  mMouseDown = false;
  // The release only repaints; the host's gesture is closed afterwards by the editor's own
  // OnMouseUp.
  SetDirty(false);
}

void IKnobControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod)
{
  const double gearing = FineModifier(mod) ? mGearing * 10.0 : mGearing;
  const IRECT& r = mTargetRECT;
  // Up (negative dY) over the full height, times the gearing, sweeps 0 to 1.
  if (mDirection == EDirection::Vertical)
    mMouseDragValue += double(dY) / double(r.T - r.B) / gearing;
  else
    mMouseDragValue += double(dX) / double(r.R - r.L) / gearing;
  // Example: a target 100 high, gearing 4 and dY of -10 add -10 / -100 / 4 = 0.025. Clamping the
  // running value means that after dragging past an end, dragging back moves the knob at once
  // instead of first undoing the overshoot.
  mMouseDragValue = Clamp01(mMouseDragValue);
  SetValue(mMouseDragValue);
  // Each drag step sends the value to the delegate and runs the action function.
  SetDirty(true);
}

void IKnobControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d)
{
  const double step = FineModifier(mod) ? 0.001 : 0.01;
  // Example: d of 3 adds 0.03; the sum may leave 0 to 1 here, and SetDirty clamps it.
  SetValue(GetValue() + step * d);
  SetDirty(true);
}

// ---- ISliderControlBase

ISliderControlBase::ISliderControlBase(const IRECT& bounds, int paramIdx, EDirection direction,
                                       double gearing, float handleSize)
    : IControl(bounds, paramIdx), mDirection(direction), mGearing(gearing), mHandleSize(handleSize),
      mTrackBounds(bounds)
{
}

void ISliderControlBase::OnResize()
{
  // The travel rectangle follows the bounds; ISVGSliderControl replaces this with its artwork
  // layout.
  mTrackBounds = mRECT;
}

void ISliderControlBase::SnapToMouse(float x, float y)
{
  const IRECT& t = mTrackBounds;
  double v = 0.0;
  if (mDirection == EDirection::Vertical)
  {
    const double py = std::fmax(double(t.T), std::fmin(double(t.B), double(y)));
    // Example: track T 0 and B 200 with y at 50 gives (200 - 50) / 200 = 0.75, so the top end is
    // 1; y outside the track is first clamped to its ends, and a zero-height track gives 0.
    v = t.H() > 0.f ? (double(t.B) - py) / double(t.H()) : 0.0;
  }
  else
  {
    const double px = std::fmax(double(t.L), std::fmin(double(t.R), double(x)));
    v = t.W() > 0.f ? (px - double(t.L)) / double(t.W()) : 0.0;
  }
  // Rounded to thousandths, so 0.75049 becomes 0.75.
  v = std::round(v * 1000.0) / 1000.0;
  SetValue(Clamp01(v));
  SetDirty(true);
}

void ISliderControlBase::OnMouseDown(float x, float y, const IMouseMod&)
{
  mMouseDown = true;
  const IEditorDelegate* delegate = GetDelegate();
  const IParam* param = delegate ? delegate->GetParam(GetParamIdx()) : nullptr;
  // No delegate or no linked parameter also counts as continuous; stepped parameters do not jump
  // on a press and change only by dragging.
  const bool continuous = !param || param->Type() == IParam::kTypeDouble;
  if (continuous) SnapToMouse(x, y);
  if (mHideCursorOnDrag && GetUI()) GetUI()->HideMouseCursor(true);
  // Taken after the snap, so a drag continues from the point that was pressed.
  mMouseDragValue = GetValue();
}

void ISliderControlBase::OnMouseUp(float, float, const IMouseMod&)
{
  if (mHideCursorOnDrag && GetUI()) GetUI()->HideMouseCursor(false);
  mMouseDown = false;
  SetDirty(false);
}

void ISliderControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod)
{
  const double gearing = FineModifier(mod) ? mGearing * 10.0 : mGearing;
  const IRECT& t = mTrackBounds;
  if (mDirection == EDirection::Vertical)
  {
    // A zero-size track leaves the value unchanged instead of dividing by zero.
    if (t.H() > 0.f) mMouseDragValue += double(dY) / double(t.T - t.B) / gearing;
  }
  else if (t.W() > 0.f)
    mMouseDragValue += double(dX) / double(t.R - t.L) / gearing;
  mMouseDragValue = Clamp01(mMouseDragValue);
  SetValue(mMouseDragValue);
  SetDirty(true);
}

void ISliderControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d)
{
  const double step = FineModifier(mod) ? 0.001 : 0.01;
  SetValue(GetValue() + step * d);
  SetDirty(true);
}

// ---- IButtonControlBase

IButtonControlBase::IButtonControlBase(const IRECT& bounds, IActionFunction action)
    : IControl(bounds, kNoParameter, std::move(action))
{
  // Quick repeated clicks each count as a press instead of one press followed by OnMouseDblClick.
  SetMouseDblAsSingleClick(true);
}

void IButtonControlBase::OnMouseDown(float, float, const IMouseMod&)
{
  // SetDirty(true) sends the value to a linked parameter and runs the action once per press.
  SetValue(1.0);
  SetDirty(true);
}

void IButtonControlBase::OnMouseUp(float, float, const IMouseMod&)
{
  SetValue(0.0);
  // SetDirty(false) on release repaints the up state without running the action a second time.
  SetDirty(false);
}

// ---- IVPanelControl

IVPanelControl::IVPanelControl(const IRECT& bounds, const std::string& label, const IVStyle& style)
    : IControl(bounds), IVectorBase(style)
{
  AttachIControl(this, label);
  // Controls that ignore the mouse are skipped by IGraphics::GetMouseControl, so presses on the
  // panel reach the controls beneath it.
  SetIgnoreMouse(true);
  MakeRects(bounds);
}

void IVPanelControl::Draw(IGraphics& g)
{
  DrawBackground(g, mRECT);
  DrawWidget(g);
  DrawLabel(g);
}

void IVPanelControl::DrawWidget(IGraphics& g)
{
  // Drawn in the widget rectangle, below the label that MakeRects set apart.
  g.FillRoundRect(GetColor(kFG), mWidgetBounds, mStyle.roundness, &mBlend);
  if (mStyle.drawFrame) g.DrawRect(GetColor(kFR), mWidgetBounds, &mBlend, mStyle.frameThickness);
}

void IVPanelControl::OnResize()
{
  MakeRects(mRECT);
}

// ---- IVLabelControl

IVLabelControl::IVLabelControl(const IRECT& bounds, const std::string& text, const IVStyle& style)
    : IControl(bounds), IVectorBase(style, false, true)
{
  // The text is kept as the value string with valueInWidget set, so MakeRects gives it the whole
  // bounds and no label is used.
  AttachIControl(this, "");
  mValueStr = text;
  SetIgnoreMouse(true);
  MakeRects(bounds);
}

void IVLabelControl::Draw(IGraphics& g)
{
  DrawBackground(g, mRECT);
  // Drawn over the whole bounds whatever showValue says, since mValueBounds is not consulted here.
  if (!mValueStr.empty()) g.DrawText(mStyle.valueText, mValueStr, mRECT, &mBlend);
  if (mStyle.drawFrame) g.DrawRect(GetColor(kFR), mRECT, &mBlend, mStyle.frameThickness);
}

void IVLabelControl::OnResize()
{
  MakeRects(mRECT);
}

void IVLabelControl::SetStr(const std::string& text)
{
  // An unchanged text requests no redraw.
  if (text != mValueStr) SetValueStr(text);
}

// ---- ITextControl

ITextControl::ITextControl(const IRECT& bounds, const std::string& str, const IText& text,
                           const IColor& bgColor)
    : IControl(bounds), mStr(str), mText(text), mBGColor(bgColor)
{
  // Takes no mouse input, so presses pass to the controls beneath.
  SetIgnoreMouse(true);
}

void ITextControl::Draw(IGraphics& g)
{
  if (mBGColor.A > 0) g.FillRect(mBGColor, mRECT, &mBlend);
  if (!mStr.empty()) g.DrawText(mText, mStr, mRECT, &mBlend);
}

void ITextControl::SetStr(const std::string& str)
{
  if (str != mStr)
  {
    mStr = str;
    // A change only repaints; nothing is sent to the delegate.
    SetDirty(false);
  }
}

// ---- IVButtonControl

IVButtonControl::IVButtonControl(const IRECT& bounds, IActionFunction action, const std::string& label,
                                 const IVStyle& style)
    : IButtonControlBase(bounds, std::move(action)), IVectorBase(style, true, false)
{
  // With the label inside the widget, the label covers the whole bounds and the widget keeps its
  // full size.
  AttachIControl(this, label);
  MakeRects(bounds);
}

void IVButtonControl::Draw(IGraphics& g)
{
  DrawBackground(g, mRECT);
  DrawWidget(g);
  DrawLabel(g);
}

void IVButtonControl::DrawWidget(IGraphics& g)
{
  // Values above 0.5 count as pressed, which IButtonControlBase sets to 1 during a press.
  const bool pressed = GetValue() > 0.5;
  // The shadow is left out while pressed, so the button appears to sink onto it.
  if (mStyle.drawShadows && !pressed)
    g.FillRoundRect(GetColor(kSH), mWidgetBounds.GetTranslated(mStyle.shadowOffset, mStyle.shadowOffset),
                    mStyle.roundness, &mBlend);
  g.FillRoundRect(GetColor(pressed ? kPR : kFG), mWidgetBounds, mStyle.roundness, &mBlend);
  // The highlight is laid over the fill while the pointer is over the button.
  if (mMouseIsOver) g.FillRoundRect(GetColor(kHL), mWidgetBounds, mStyle.roundness, &mBlend);
  if (mStyle.drawFrame) g.DrawRect(GetColor(kFR), mWidgetBounds, &mBlend, mStyle.frameThickness);
}

void IVButtonControl::OnResize()
{
  MakeRects(mRECT);
}

// ---- ISVGButtonControl

ISVGButtonControl::ISVGButtonControl(const IRECT& bounds, IActionFunction action, const ISVG& offImage,
                                     const ISVG& onImage)
    : IButtonControlBase(bounds, std::move(action)), mOffSVG(offImage), mOnSVG(onImage)
{
}

void ISVGButtonControl::Draw(IGraphics& g)
{
  // Same 0.5 threshold as IVButtonControl: the on image is shown only while pressed.
  g.DrawSVG(GetValue() > 0.5 ? mOnSVG : mOffSVG, mRECT, &mBlend);
}

// ---- ISVGControl

ISVGControl::ISVGControl(const IRECT& bounds, const ISVG& svg, bool) : IControl(bounds), mSVG(svg)
{
  // A picture takes no mouse input, so clicks pass to the controls beneath.
  SetIgnoreMouse(true);
}

void ISVGControl::Draw(IGraphics& g)
{
  g.DrawSVG(mSVG, mRECT, &mBlend);
}

void ISVGControl::SetSVG(const ISVG& svg)
{
  mSVG = svg;
  // Repaints with the new artwork without sending anything.
  SetDirty(false);
}

// ---- ISVGSwitchControl

ISVGSwitchControl::ISVGSwitchControl(const IRECT& bounds, const std::vector<ISVG>& images, int paramIdx,
                                     IActionFunction action)
    : IControl(bounds, paramIdx, std::move(action)), mImages(images)
{
  // Fast clicks each step the switch instead of becoming one double click.
  SetMouseDblAsSingleClick(true);
}

int ISVGSwitchControl::GetSelectedIdx() const
{
  const int n = NStates();
  if (n < 2) return 0;
  // Example: three images and a value of 0.74 give lround(1.48) = 1; with fewer than two images
  // the index is always 0.
  return std::clamp(int(std::lround(GetValue() * (n - 1))), 0, n - 1);
}

void ISVGSwitchControl::OnMouseDown(float, float, const IMouseMod&)
{
  const int n = NStates();
  // With fewer than two images a press changes nothing and sends nothing.
  if (n < 2) return;
  const int next = (GetSelectedIdx() + 1) % n;
  // Example: three states at index 2 wrap to 0 and value 0; index 1 steps to 2 and value 1.0.
  SetValue(double(next) / double(n - 1));
  SetDirty(true);
}

void ISVGSwitchControl::Draw(IGraphics& g)
{
  // GetSelectedIdx stays within 0 to NStates() - 1, so the index is always valid for a non-empty
  // list.
  if (!mImages.empty()) g.DrawSVG(mImages[size_t(GetSelectedIdx())], mRECT, &mBlend);
}

// ---- ISVGSliderControl

ISVGSliderControl::ISVGSliderControl(const IRECT& bounds, const ISVG& handleSvg, const ISVG& trackSvg,
                                     int paramIdx, EDirection direction, double gearing)
    : ISliderControlBase(bounds, paramIdx, direction, gearing), mHandleSVG(handleSvg), mTrackSVG(trackSvg)
{
  // Lays out the artwork before the first paint; the base constructor only set the travel
  // rectangle to the bounds.
  ISVGSliderControl::OnResize();
}

void ISVGSliderControl::OnResize()
{
  const IRECT& b = mRECT;
  if (!mTrackSVG.IsValid() || mTrackSVG.H() <= 0.f)
  {
    // Without track artwork there is nothing to scale by: the whole bounds are the track, no handle.
    mTrackSVGBounds = b;
    mHandleBounds = {b.L, b.T, b.R, b.T};
    mTrackBounds = b;
    return;
  }
  // Example: bounds 200 high and track artwork 20 by 100 give scale 2 and a track 40 wide centred
  // across; a 30 by 10 handle becomes 60 by 20 at the track's top.
  const float scale = b.H() / mTrackSVG.H();
  // At least one unit wide, so very narrow artwork still yields a track rectangle.
  const float trackW = std::fmax(1.f, mTrackSVG.W() * scale);
  mTrackSVGBounds = {b.MW() - 0.5f * trackW, b.T, b.MW() + 0.5f * trackW, b.B};
  const float handleW = mHandleSVG.W() * scale, handleH = mHandleSVG.H() * scale;
  mHandleBounds = {b.MW() - 0.5f * handleW, mTrackSVGBounds.T, b.MW() + 0.5f * handleW,
                   mTrackSVGBounds.T + handleH};
  mTrackBounds = mTrackSVGBounds;
  // The travel is the track less the handle's height (180 of 200 in the example), so at value 0
  // the handle's bottom meets the track's bottom.
  mTrackBounds.T += mHandleBounds.H();
}

void ISVGSliderControl::Draw(IGraphics& g)
{
  g.DrawSVG(mTrackSVG, mTrackSVGBounds, &mBlend);
  // Example: travel 180 and value 0 move the handle down by 180, its top at the track's top plus
  // 180; value 1 leaves it at the top.
  const float offset = mTrackBounds.H() * (1.f - float(GetValue()));
  g.DrawSVG(mHandleSVG, mHandleBounds.GetTranslated(0.f, offset), &mBlend);
}

// ---- IBitmapControl

IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx, const IBlend& blend)
    : IControl(IRECT(x, y, x + float(bitmap.W()), y + bitmap.FrameHeight()), paramIdx), mBitmap(bitmap)
{
  // The blend given replaces the default one that the base constructor set.
  mBlend = blend;
}

void IBitmapControl::Draw(IGraphics& g)
{
  const int n = mBitmap.N();
  // Frames count from 1: five frames and value 0.5 give 1 + 2 = frame 3; a single-frame bitmap
  // always draws frame 1.
  const int frame = n > 1 ? 1 + int(std::lround(GetValue() * (n - 1))) : 1;
  g.DrawBitmap(mBitmap, mRECT, frame, &mBlend);
}

// ---- ICornerResizerControl

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color,
                                             const IColor& mouseOverColor, const IColor& dragColor)
    : IControl(IRECT(graphicsBounds.R - size, graphicsBounds.B - size, graphicsBounds.R, graphicsBounds.B)),
      mSize(size), mColor(color), mMouseOverColor(mouseOverColor), mDragColor(dragColor)
{
}

void ICornerResizerControl::OnRescale()
{
  // The corner stays at the layout's bottom-right corner, in units, whatever the draw scale.
  if (IGraphics* g = GetUI())
  {
    const IRECT b = g->GetBounds();
    // The draw and the hit rectangle stay equal, so the triangle that is drawn is exactly what can
    // be pressed.
    mRECT = mTargetRECT = {b.R - mSize, b.B - mSize, b.R, b.B};
  }
}

void ICornerResizerControl::Draw(IGraphics& g)
{
  // Dragging wins over hovering, and hovering wins over the resting colour.
  const IColor& c = mDragging ? mDragColor : (mMouseIsOver ? mMouseOverColor : mColor);
  // Bottom-left, top-right and bottom-right corners: the triangle fills the lower-right half of
  // the square.
  g.FillTriangle(c, mRECT.L, mRECT.B, mRECT.R, mRECT.T, mRECT.R, mRECT.B, &mBlend);
}

void ICornerResizerControl::OnMouseDown(float, float, const IMouseMod&)
{
  mDragging = true;
  // SetDirty(false) only repaints in the dragging colour; the resizer has no parameter to send.
  SetDirty(false);
}

void ICornerResizerControl::OnMouseUp(float, float, const IMouseMod&)
{
  mDragging = false;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDrag(float x, float y, float, float, const IMouseMod&)
{
  // The pointer's position in units goes to the editor, which derives the new scale from it.
  if (IGraphics* g = GetUI()) g->OnResizeGesture(x, y);
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  const bool was = mMouseIsOver;
  IControl::OnMouseOver(x, y, mod);
  // A repaint is requested only when the hover flag was clear before the base handler ran, so each
  // further move over the corner does not repaint again.
  if (!was) SetDirty(false);
}

void ICornerResizerControl::OnMouseOut()
{
  IControl::OnMouseOut();
  // Repaints in the resting colour once the pointer has left.
  SetDirty(false);
}

} // namespace iplug::igraphics
