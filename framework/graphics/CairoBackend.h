// The drawing backend that paints with Cairo into whatever surface the host gives it: an image surface for
// screenshots and tests, an Xlib surface for a window.
#pragma once

#include "DrawBackend.h"

#include <functional>

typedef struct _cairo cairo_t;

namespace iplug::igraphics
{

class FontRegistry;

class CairoBackend : public DrawBackend
{
public:
  // `fonts` and the resource folder getter outlive the backend (both belong to the editor).
  CairoBackend(FontRegistry& fonts, std::function<std::string()> resourceDir);

  // [ui-thread] The context of the surface to paint on for the next frames (not owned); null stops painting.
  void SetContext(cairo_t* cr) { mCr = cr; }
  cairo_t* GetContext() const { return mCr; }

  void BeginFrame(const IRECT& region, float scale) override;
  void EndFrame() override;
  void DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend) override;
  void DrawRotatedSVG(const ISVG& svg, float cx, float cy, float width, float height, double angle,
                      const IBlend* blend) override;
  void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame, const IBlend* blend) override;
  void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend,
                float thickness) override;
  void DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend,
                  float thickness) override;
  void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness) override;
  void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend) override;
  void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius,
                     const IBlend* blend) override;
  void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* blend) override;
  void DrawText(const IText& text, const std::string& str, const IRECT& bounds, const IBlend* blend) override;

private:
  void SetColor(const IColor& color, const IBlend* blend);
  // Renders the image into the rectangle (x, y, w, h) of the current user space.
  void RenderSVG(const ISVG& svg, double x, double y, double w, double h, const IBlend* blend);

  cairo_t* mCr = nullptr;
  FontRegistry& mFonts;
  std::function<std::string()> mResourceDir;
};

} // namespace iplug::igraphics
