// A display-only line graph of a section's band-pass filter: a trapezoid whose position follows the
// frequency and whose width follows the band width. Redrawn whenever one of its two parameters changes.
#pragma once

#include "IControl.h"
#include "IGraphicsStructs.h"

namespace iplug
{
class IParam;
}

namespace iplug::igraphics
{

class FilterGraphControl : public IControl
{
public:
  // [ui-thread] The parameter objects belong to the plug-in and must outlive the control; the indices link
  // the control to the same parameters (frequency, width) so that it is redrawn when they change.
  FilterGraphControl(const IRECT& bounds, const IColor& color, const iplug::IParam* freq,
                     const iplug::IParam* width, int freqIdx, int widthIdx);
  ~FilterGraphControl() override = default;

  // [ui-thread] Reads the parameters' current plain values (0 to 1).
  void Draw(IGraphics& g) override;

private:
  IRECT graphBounds;
  IColor lineColor;
  float lineThickness = 10.f;
  float dotThickness = 5.f;
  const iplug::IParam* freqParam;
  const iplug::IParam* widthParam;
};

} // namespace iplug::igraphics
