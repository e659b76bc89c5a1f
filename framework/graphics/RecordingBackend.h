// A drawing backend that records every call with its arguments instead of drawing, so that tests can check
// what a control draws without looking at pixels.
// [ui-thread], like every backend.
#pragma once

#include "DrawBackend.h"

#include <vector>

namespace iplug::igraphics
{

struct DrawCall
{
  enum class Op
  {
    SVG,
    RotatedSVG,
    Bitmap,
    Line,
    Circle,
    Rect,
    FillRect,
    FillRoundRect,
    FillTriangle,
    Text
  };
  Op op = Op::FillRect;
  IRECT bounds;         // rectangle of the call; for a line (x1, y1, x2, y2); for a circle (cx, cy, r, 0)
  float cx = 0, cy = 0; // rotated SVG centre
  float width = 0, height = 0;
  double angle = 0; // rotated SVG
  float radius = 0; // rounded rectangle corner
  float thickness = 0;
  IColor color;
  std::string name; // SVG or bitmap name, or the text drawn
  bool hasBlend = false;
  float weight = 1.f; // blend weight when hasBlend
  IText text;
};

class RecordingBackend : public DrawBackend
{
public:
  std::vector<DrawCall> calls;
  int frames = 0;
  IRECT lastRegion;

  void BeginFrame(const IRECT& region, float) override
  {
    ++frames;
    lastRegion = region;
  }
  void EndFrame() override {}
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
  DrawCall& Add(DrawCall::Op op, const IBlend* blend);
};

} // namespace iplug::igraphics
