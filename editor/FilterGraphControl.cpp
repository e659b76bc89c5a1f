#include "FilterGraphControl.h"

#include "IGraphics.h"
#include "IParam.h"

namespace iplug::igraphics
{

FilterGraphControl::FilterGraphControl(const IRECT& bounds, const IColor& color, const iplug::IParam* freq,
                                       const iplug::IParam* width, int freqIdx, int widthIdx)
    : IControl(bounds, {freqIdx, widthIdx}), graphBounds(bounds), lineColor(color), freqParam(freq),
      widthParam(width)
{
}

void FilterGraphControl::Draw(IGraphics& g)
{
  // A graph built without its parameter objects has nothing to show.
  if (IsDisabled() || !freqParam || !widthParam) return;

  const float x0 = graphBounds.L + 5.f;
  const float x1 = graphBounds.R - 5.f;
  const float yT = graphBounds.T + 5.f;
  const float yB = graphBounds.B - 5.f;
  const float freq = static_cast<float>(freqParam->Value());
  const double width = widthParam->Value();

  const float w = x1 - x0;
  // The centre moves from a quarter to three quarters of the width, the band from a fifth to all of it.
  const float cx = static_cast<float>(double(x0) + 0.25 * double(w) + 0.5 * double(freq * w));
  const float bw = static_cast<float>(0.2 + 0.8 * width) * w;
  auto at = [&](double offset) { return static_cast<float>(double(cx) + offset * double(bw)); };

  // The top edge leans left of the centre: it starts 0.15 band widths before it and ends 0.1 after.
  const float xs[6] = {x0, at(-0.25), at(-0.15), at(0.1), at(0.25), x1};
  const float ys[6] = {yB, yB, yT, yT, yB, yB};

  for (int i = 0; i < 5; ++i)
    g.DrawLine(lineColor, xs[i], ys[i], xs[i + 1], ys[i + 1], nullptr, lineThickness);
  for (int i = 0; i < 6; ++i)
    g.DrawCircle(lineColor, xs[i], ys[i], dotThickness / 2.f, nullptr, dotThickness);
}

} // namespace iplug::igraphics
