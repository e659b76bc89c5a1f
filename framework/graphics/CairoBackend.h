// The drawing backend that paints with Cairo into whatever surface the host gives it: an image surface for
// screenshots and tests, an Xlib surface for a window.
#pragma once

#include "DrawBackend.h"

#include <functional>
#include <set>
#include <string_view>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace iplug::igraphics
{

class FontRegistry;

class CairoBackend : public DrawBackend
{
public:
  // `fonts` and the resource folder getter outlive the backend (both belong to the editor).
  CairoBackend(FontRegistry& fonts, std::function<std::string()> resourceDir);
  CairoBackend(const CairoBackend&) = delete;
  CairoBackend& operator=(const CairoBackend&) = delete;
  ~CairoBackend() override;

  // [ui-thread] The context of the surface to paint on for the next frames (not owned); null stops painting.
  void SetContext(cairo_t* cr);
  cairo_t* GetContext() const { return mCallerCr ? mCallerCr : mCr; }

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
  // A text that is not UTF-8 is drawn with U+FFFD in place of its bad bytes, and said once.
  void DrawText(const IText& text, const std::string& str, const IRECT& bounds, const IBlend* blend) override;

  // [ui-thread] The width (units) the text takes when drawn in its font and size; needs no context to draw
  // on, so it serves layouts as well as painting.
  float MeasureText(const IText& text, std::string_view str);

private:
  void SetColor(const IColor& color, const IBlend* blend);
  void SetFont(cairo_t* cr, const IText& text);
  // A Cairo context that met an error draws nothing more: after each operation a context in error is put
  // aside for a new one on the same surface, with the frame's scale and clip, so that one failed operation
  // cannot blank the rest of the frame. The error is said once.
  void KeepContextUsable(const char* operation);
  // Writes a line once per backend (a frame repeats what went wrong in the last one).
  void LogOnce(const std::string& line);
  // Renders the image into the rectangle (x, y, w, h) of the current user space.
  void RenderSVG(const ISVG& svg, double x, double y, double w, double h, const IBlend* blend);

  cairo_t* mCr = nullptr;
  cairo_t* mCallerCr = nullptr;  // the context the host gave, while mCr is a replacement of ours
  cairo_t* mMeasureCr = nullptr; // a context on a tiny surface of our own, for measuring
  cairo_surface_t* mFrameTarget = nullptr;
  IRECT mFrameRegion;
  float mFrameScale = 1.f;
  bool mInFrame = false;
  std::set<std::string> mLogged;
  FontRegistry& mFonts;
  std::function<std::string()> mResourceDir;
};

} // namespace iplug::igraphics
