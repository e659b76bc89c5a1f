/*
 * Draws the knob: while disabled, the off artwork unrotated in the bounds; otherwise the main
 * artwork rotated about the bounds' centre.
 */
#include "VellacornKnob.h"

#include "IGraphics.h"

using namespace iplug::igraphics;

VellacornKnob::VellacornKnob(const IRECT& bounds, const ISVG& svg_, const ISVG& offSvg_, int paramIdx)
    : IKnobControlBase(bounds, paramIdx, EDirection::Vertical, 4.0), svg(svg_), offSvg(offSvg_)
{
  SetHideCursorOnDrag(true);
}

void VellacornKnob::Draw(IGraphics& g)
{
  if (IsDisabled())
  {
    g.DrawSVG(offSvg, mRECT, &mBlend);
    return;
  }
  // Value 0 gives -135 degrees, 0.5 gives 0 and 1 gives +135.
  const double angle = AngleForValue(GetValue());
  g.DrawRotatedSVG(svg, (mRECT.L + mRECT.R) * 0.5f, (mRECT.T + mRECT.B) * 0.5f, mRECT.R - mRECT.L,
                   mRECT.B - mRECT.T, angle, &mBlend);
}
