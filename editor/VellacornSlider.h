// The instrument's vertical slider: track and handle artwork with a level bar behind the handle, or only its
// "off" artwork while disabled. Mouse handling and geometry are the toolkit's SVG slider's.
#pragma once

#include "IControls.h"
#include "ISVG.h"

class VellacornSlider : public iplug::igraphics::ISVGSliderControl
{
public:
  // [ui-thread] The slider is vertical whatever `direction` says.
  VellacornSlider(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::ISVG& handleSvg,
                  const iplug::igraphics::ISVG& trackSvg, const iplug::igraphics::ISVG& offSvg,
                  const iplug::igraphics::IColor& barColor, int paramIdx, double gearing,
                  iplug::igraphics::EDirection direction = iplug::igraphics::EDirection::Vertical);
  ~VellacornSlider() override = default;

  // [ui-thread]
  void Draw(iplug::igraphics::IGraphics& g) override;

  // Where the handle and the level bar are drawn for a value (what Draw uses).
  float HandleOffset(double value) const;
  iplug::igraphics::IRECT BarRect(double value) const;
  iplug::igraphics::IRECT HandleRectAt(double value) const;

private:
  iplug::igraphics::IColor barColor;
  iplug::igraphics::ISVG offSvg;
};
