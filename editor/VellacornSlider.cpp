#include "VellacornSlider.h"

#include "IGraphics.h"

using namespace iplug::igraphics;

VellacornSlider::VellacornSlider(const IRECT& bounds, const ISVG& handleSvg, const ISVG& trackSvg,
                                 const ISVG& offSvg_, const IColor& barColor_, int paramIdx, double gearing,
                                 EDirection)
    : ISVGSliderControl(bounds, handleSvg, trackSvg, paramIdx, EDirection::Vertical, gearing),
      barColor(barColor_), offSvg(offSvg_)
{
  SetHideCursorOnDrag(true);
}

float VellacornSlider::HandleOffset(double value) const
{
  // Single precision on purpose: the handle's place is that of the float geometry.
  return GetTravelBounds().H() * (1.f - float(value));
}

IRECT VellacornSlider::BarRect(double value) const
{
  const IRECT& track = GetTrackRect();
  const float offset = HandleOffset(value);
  return {track.L + 8.f, GetHandleRect().B + offset - 10.f, track.R - 8.f, float(double(track.B) - 7.5)};
}

IRECT VellacornSlider::HandleRectAt(double value) const
{
  return GetHandleRect().GetTranslated(0.f, HandleOffset(value));
}

void VellacornSlider::Draw(IGraphics& g)
{
  if (IsDisabled())
  {
    g.DrawSVG(offSvg, GetTrackRect(), &mBlend);
    return;
  }
  const double v = GetValue();
  // The bar is drawn first and at full opacity; the handle and then the track artwork go over it.
  g.FillRect(barColor, BarRect(v));
  g.DrawSVG(mHandleSVG, HandleRectAt(v), &mBlend);
  g.DrawSVG(mTrackSVG, GetTrackRect(), &mBlend);
}
