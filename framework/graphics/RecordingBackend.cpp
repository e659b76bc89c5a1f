/*
 * Turns each drawing call into one DrawCall appended to calls, in call order. Add records the
 * operation and blend, then each method fills only the fields its operation uses and leaves the
 * rest at their defaults.
 */
#include "RecordingBackend.h"

namespace iplug::igraphics
{

DrawCall& RecordingBackend::Add(DrawCall::Op op, const IBlend* blend)
{
  // The reference points into calls and stays valid only until the next emplace_back, so each
  // method finishes its record before returning.
  DrawCall& c = calls.emplace_back();
  c.op = op;
  c.hasBlend = blend != nullptr;
  // The weight is stored as given, not clamped as BlendWeight clamps it. Without a blend it reads
  // 1, and only hasBlend tells that apart from an explicit weight of 1.
  c.weight = blend ? blend->weight : 1.f;
  return c;
}

void RecordingBackend::DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend)
{
  DrawCall& c = Add(DrawCall::Op::SVG, blend);
  c.bounds = bounds;
  c.name = svg.Name();
}

void RecordingBackend::DrawRotatedSVG(const ISVG& svg, float cx, float cy, float width, float height,
                                      double angle, const IBlend* blend)
{
  DrawCall& c = Add(DrawCall::Op::RotatedSVG, blend);
  c.cx = cx;
  c.cy = cy;
  c.width = width;
  c.height = height;
  c.angle = angle;
  c.name = svg.Name();
}

// The frame index is not recorded, only the bounds and the bitmap's name.
void RecordingBackend::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int, const IBlend* blend)
{
  DrawCall& c = Add(DrawCall::Op::Bitmap, blend);
  c.bounds = bounds;
  c.name = bitmap.Name();
}

void RecordingBackend::DrawLine(const IColor& color, float x1, float y1, float x2, float y2,
                                const IBlend* blend, float thickness)
{
  DrawCall& c = Add(DrawCall::Op::Line, blend);
  c.bounds = {x1, y1, x2, y2};
  c.color = color;
  c.thickness = thickness;
}

void RecordingBackend::DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend,
                                  float thickness)
{
  DrawCall& c = Add(DrawCall::Op::Circle, blend);
  // The centre and radius are stored twice: packed into bounds, and in cx, cy and radius.
  c.bounds = {cx, cy, r, 0.f};
  c.cx = cx;
  c.cy = cy;
  c.radius = r;
  c.color = color;
  c.thickness = thickness;
}

void RecordingBackend::DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend,
                                float thickness)
{
  DrawCall& c = Add(DrawCall::Op::Rect, blend);
  c.bounds = bounds;
  c.color = color;
  c.thickness = thickness;
}

void RecordingBackend::FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend)
{
  DrawCall& c = Add(DrawCall::Op::FillRect, blend);
  c.bounds = bounds;
  c.color = color;
}

void RecordingBackend::FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius,
                                     const IBlend* blend)
{
  DrawCall& c = Add(DrawCall::Op::FillRoundRect, blend);
  c.bounds = bounds;
  c.color = color;
  c.radius = cornerRadius;
}

void RecordingBackend::FillTriangle(const IColor& color, float x1, float y1, float x2, float, float x3,
                                    float y3, const IBlend* blend)
{
  DrawCall& c = Add(DrawCall::Op::FillTriangle, blend);
  // The first and third vertices go into bounds and the second vertex's x into cx.
  c.bounds = {x1, y1, x3, y3};
  c.cx = x2;
  c.color = color;
}

void RecordingBackend::DrawText(const IText& text, const std::string& str, const IRECT& bounds,
                                const IBlend* blend)
{
  DrawCall& c = Add(DrawCall::Op::Text, blend);
  c.bounds = bounds;
  c.name = str;
  c.text = text;
  // The text colour is copied into color so tests read it the same way as for shapes.
  c.color = text.fgColor;
}

} // namespace iplug::igraphics
