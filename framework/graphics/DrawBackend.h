// The drawing operations that controls call through IGraphics, as an interface with two implementations:
// Cairo (pixels, for windows and image surfaces) and a recorder (a list of calls, for tests without pixels).
#pragma once

#include "IGraphicsStructs.h"
#include "ISVG.h"

#include <string>

namespace iplug::igraphics
{

// All coordinates are editor units; the backend maps them to pixels with the draw scale. A null blend means
// full opacity. [ui-thread] for every method.
class DrawBackend
{
public:
  virtual ~DrawBackend() = default;

  // Called around each paint: the region (units) that is being redrawn and the draw scale.
  virtual void BeginFrame(const IRECT& region, float scale) = 0;
  virtual void EndFrame() = 0;

  // The image scaled uniformly to fit inside `bounds`, centred in it.
  virtual void DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend) = 0;
  // The image scaled to width by height, centred on (cx, cy) and turned clockwise by `angle` degrees.
  virtual void DrawRotatedSVG(const ISVG& svg, float cx, float cy, float width, float height, double angle,
                              const IBlend* blend) = 0;
  // The bitmap's frame `frame` (1-based) with its top-left corner at the bounds' top-left, unscaled in units.
  virtual void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame, const IBlend* blend) = 0;
  virtual void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend,
                        float thickness) = 0;
  virtual void DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend,
                          float thickness) = 0;
  virtual void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness) = 0;
  virtual void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend) = 0;
  virtual void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius,
                             const IBlend* blend) = 0;
  virtual void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                            const IBlend* blend) = 0;
  // The text placed in `bounds` by the text's alignment.
  virtual void DrawText(const IText& text, const std::string& str, const IRECT& bounds,
                        const IBlend* blend) = 0;
};

} // namespace iplug::igraphics
