// A display-only line graph of a section's amplitude envelope: a vertical attack to the peak, a decay
// bent by the curve setting, then a flat tail. Redrawn whenever one of its three parameters changes.
#pragma once

#include "IControl.h"
#include "IGraphicsStructs.h"

namespace iplug
{
class IParam;
}

namespace iplug::igraphics
{

class DecayEnvControl : public IControl
{
public:
  // [ui-thread] The parameter objects belong to the plug-in and must outlive the control; the indices link
  // the control to the same parameters (decay, volume, curve) so that it is redrawn when they change.
  DecayEnvControl(const IRECT& bounds, const IColor& color, const iplug::IParam* decay,
                  const iplug::IParam* volume, const iplug::IParam* curve, int decayIdx, int volumeIdx,
                  int curveIdx);
  ~DecayEnvControl() override = default;

  // [ui-thread] Reads the parameters' current plain values (0 to 1).
  void Draw(IGraphics& g) override;

private:
  IRECT graphBounds;
  IColor lineColor;
  float lineThickness = 10.f;
  float dotThickness = 5.f;
  const iplug::IParam* decayParam;
  const iplug::IParam* volumeParam;
  const iplug::IParam* curveParam;
};

} // namespace iplug::igraphics
