// The instrument's knob: artwork turned from -135 to +135 degrees with the value, or its "off" artwork,
// unturned, while disabled. Mouse handling is the toolkit's knob base (vertical drag, gearing 4).
#pragma once

#include "IControls.h"
#include "ISVG.h"

class VellacornKnob : public iplug::igraphics::IKnobControlBase
{
public:
  // [ui-thread]
  VellacornKnob(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::ISVG& svg,
                const iplug::igraphics::ISVG& offSvg, int paramIdx);
  ~VellacornKnob() override = default;

  // [ui-thread]
  void Draw(iplug::igraphics::IGraphics& g) override;

  // The angle in degrees at which the artwork is drawn for a value.
  double AngleForValue(double value) const { return minAngle + (maxAngle - minAngle) * value; }

private:
  iplug::igraphics::ISVG svg;
  iplug::igraphics::ISVG offSvg;
  float minAngle = -135.f;
  float maxAngle = 135.f;
};
