/*
 * Draws an envelope graph from three parameter values: volume sets the peak height above the
 * baseline, decay sets how far right the fall ends, and curve bends that fall. The bent fall is
 * drawn as 15 straight segments with a dot at each joint. Four more dots mark the baseline start,
 * the peak, the end of the fall and the right edge.
 */
#include "DecayEnvControl.h"

#include "IGraphics.h"
#include "IParam.h"

#include <cmath>

namespace iplug::igraphics
{

// The three indices go to IControl in the order decay, volume, curve, the same order as the
// parameter pointers; DecayGraph in the layout passes them that way.
DecayEnvControl::DecayEnvControl(const IRECT& bounds, const IColor& color, const iplug::IParam* decay,
                                 const iplug::IParam* volume, const iplug::IParam* curve, int decayIdx,
                                 int volumeIdx, int curveIdx)
    : IControl(bounds, {decayIdx, volumeIdx, curveIdx}), graphBounds(bounds), lineColor(color),
      decayParam(decay), volumeParam(volume), curveParam(curve)
{
}

void DecayEnvControl::Draw(IGraphics& g)
{
  // A graph built without its parameter objects has nothing to show.
  if (IsDisabled() || !decayParam || !volumeParam || !curveParam) return;

  const float x0 = graphBounds.L + 5.f;
  const float x1 = graphBounds.R - 5.f;
  const float yT = graphBounds.T + 5.f;
  const float yB = graphBounds.B - 5.f;
  const float decay = static_cast<float>(decayParam->Value());
  const float volume = static_cast<float>(volumeParam->Value());
  const double curve = curveParam->Value();
  const float dotRadius = dotThickness / 2.f;

  // The graph is inset 5 px on each side. With bounds T 100 and B 180 the baseline yB is 175 and
  // yT is 105, so volume 0.5 puts the peak at 140.
  const float peakY = yB - (yB - yT) * volume;
  const float endX = x0 + (x1 - x0) * decay;

  g.DrawLine(lineColor, x0, yB, x0, peakY, nullptr, lineThickness);

  // At volume 0 the peak sits on the baseline and yB - peakY would be zero, so the curve's
  // division is avoided and a straight line is drawn instead.
  if (peakY != yB)
  {
    // The exponent runs from 1.5 (slow start) at curve 0 to 0.5 (fast start) at curve 1.
    const float e = static_cast<float>(1.5 - curve);
    auto pointAt = [&](float t, float& x, float& y)
    {
      // This reduces to s = t, so y goes from peakY at t 0 to yB at t 1. With e 0.5, halfway along
      // gives 0.5^0.5, about 71 % of the fall.
      const float s = ((peakY - (peakY - yB) * t) - peakY) / (yB - peakY);
      x = x0 + (endX - x0) * t;
      y = peakY + (yB - peakY) * std::pow(s, e);
    };
    constexpr int kSegments = 15;
    for (int k = 1; k <= kSegments; ++k)
    {
      float ax, ay, bx, by;
      // double(kSegments) keeps the division from being integer division, which would give 0 for
      // every k below 16.
      pointAt(static_cast<float>((k - 1) / double(kSegments)), ax, ay);
      pointAt(static_cast<float>(k / double(kSegments)), bx, by);
      g.DrawLine(lineColor, ax, ay, bx, by, nullptr, lineThickness);
      g.DrawCircle(lineColor, bx, by, dotRadius, nullptr, dotThickness);
    }
  }
  else
  {
    g.DrawLine(lineColor, x0, peakY, endX, yB, nullptr, lineThickness);
  }

  g.DrawLine(lineColor, endX, yB, x1, yB, nullptr, lineThickness);

  g.DrawCircle(lineColor, x0, yB, dotRadius, nullptr, dotThickness);
  g.DrawCircle(lineColor, x0, peakY, dotRadius, nullptr, dotThickness);
  g.DrawCircle(lineColor, endX, yB, dotRadius, nullptr, dotThickness);
  g.DrawCircle(lineColor, x1, yB, dotRadius, nullptr, dotThickness);
}

} // namespace iplug::igraphics
