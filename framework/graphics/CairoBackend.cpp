/*
 * Paints through a current Cairo context that the host lends. BeginFrame saves state, scales to
 * the draw scale, clips to the redrawn region and clears it, so drawing calls then work in editor
 * units. EndFrame restores, flushes the surface and hands back the host's context if a replacement
 * was made. After the frame start, images and text, KeepContextUsable swaps a context in error for
 * a fresh one on the same surface, keeping the host's in mCallerCr. Text is measured on a separate
 * 1×1 image context, so layout needs no frame.
 */
#include "CairoBackend.h"

#include "Fonts.h"
#include "GraphicsLog.h"
#include "SVGData.h"
#include "TextFit.h"

#include <cairo.h>

#include <cmath>
#include <numbers>

namespace iplug::igraphics
{

CairoBackend::CairoBackend(FontRegistry& fonts, std::function<std::string()> resourceDir)
    : mFonts(fonts), mResourceDir(std::move(resourceDir))
{
}

CairoBackend::~CairoBackend()
{
  // Destroys only a replacement of ours; the host's context is borrowed and left alone.
  SetContext(nullptr);
  if (mMeasureCr) cairo_destroy(mMeasureCr);
}

void CairoBackend::SetContext(cairo_t* cr)
{
  if (mCallerCr) cairo_destroy(mCr); // a replacement of ours
  mCallerCr = nullptr;
  mCr = cr;
  // Setting a context ends any frame, so no replacement is built on the old frame's target.
  mInFrame = false;
}

void CairoBackend::BeginFrame(const IRECT& region, float scale)
{
  // Without a context the frame is skipped; EndFrame returns early as well.
  if (!mCr) return;
  mFrameRegion = region;
  mFrameScale = scale;
  // Taken now: a context in error no longer tells its surface.
  mFrameTarget = cairo_get_target(mCr);
  mInFrame = true;
  // This save is matched by EndFrame's restore; the inner save and restore keep the SOURCE
  // operator and transparent source from reaching later drawing.
  cairo_save(mCr);
  cairo_scale(mCr, scale, scale);
  cairo_rectangle(mCr, region.L, region.T, region.W(), region.H());
  cairo_clip(mCr);
  // A redrawn region starts empty: every control in it paints itself again, in list order.
  cairo_save(mCr);
  // SOURCE replaces the clipped pixels with transparent instead of blending over what was there.
  cairo_set_operator(mCr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(mCr, 0, 0, 0, 0);
  cairo_paint(mCr);
  cairo_restore(mCr);
  KeepContextUsable("the frame's start");
}

void CairoBackend::EndFrame()
{
  if (!mCr) return;
  // Undoes the frame's scale and clip; on a replacement context it matches the save made in
  // KeepContextUsable.
  cairo_restore(mCr);
  if (mFrameTarget) cairo_surface_flush(mFrameTarget);
  // The replacement is dropped and the host's context is current again for the next frame.
  if (mCallerCr)
  {
    cairo_destroy(mCr);
    mCr = mCallerCr;
    mCallerCr = nullptr;
  }
  mInFrame = false;
  mFrameTarget = nullptr;
}

// insert reports false for a line already written; once 64 lines are held, new lines are dropped
// unwritten.
void CairoBackend::LogOnce(const std::string& line)
{
  // Bounded, so that a stream of ever new bad texts cannot grow it without end.
  if (mLogged.size() < 64 && mLogged.insert(line).second) GraphicsLog(line);
}

void CairoBackend::KeepContextUsable(const char* operation)
{
  if (!mCr) return;
  const cairo_status_t status = cairo_status(mCr);
  if (status == CAIRO_STATUS_SUCCESS) return;
  LogOnce(std::string("drawing ") + operation + " failed: " + cairo_status_to_string(status));
  // Outside a frame the error is only logged and the context stays as it is.
  if (!mInFrame || !mFrameTarget) return;
  // A new context starts with default state, so the transform and clip are rebuilt; the clear is
  // not repeated, so what was already painted stays.
  cairo_t* fresh = cairo_create(mFrameTarget);
  // The same state as BeginFrame leaves, so that EndFrame's restore matches it.
  cairo_save(fresh);
  cairo_scale(fresh, mFrameScale, mFrameScale);
  cairo_rectangle(fresh, mFrameRegion.L, mFrameRegion.T, mFrameRegion.W(), mFrameRegion.H());
  cairo_clip(fresh);
  // mCallerCr always keeps the host's context: a second failure destroys the earlier replacement
  // instead of overwriting it.
  if (mCallerCr)
    cairo_destroy(mCr);
  else
    mCallerCr = mCr;
  mCr = fresh;
}

void CairoBackend::SetColor(const IColor& c, const IBlend* blend)
{
  // Channels 0 to 255 become 0 to 1, and alpha is multiplied by the blend weight; A 128 with
  // weight 0.5 gives about 0.25.
  cairo_set_source_rgba(mCr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0 * BlendWeight(blend));
}

void CairoBackend::RenderSVG(const ISVG& svg, double x, double y, double w, double h, const IBlend* blend)
{
  SVGData* data = svg.Data();
  const float weight = BlendWeight(blend);
  // Nothing to draw without parsed data, with an empty size, or with a fully transparent blend.
  if (!data || w <= 0 || h <= 0 || weight <= 0.f) return;
  RsvgRectangle viewport{x, y, w, h};
  auto render = [&](RsvgHandle* handle)
  {
    GError* error = nullptr;
    // Failures are logged on every draw, not once.
    if (!rsvg_handle_render_document(handle, mCr, &viewport, &error))
    {
      GraphicsLog("cannot draw SVG \"" + data->name + "\": " + (error ? error->message : "render error"));
      if (error) g_error_free(error);
    }
  };

  // Blending works on each rendered layer as a whole, so that overlapping shapes do not show through.
  auto renderBlended = [&](RsvgHandle* handle)
  {
    if (weight >= 1.f)
    {
      render(handle);
      return;
    }
    // The layer is drawn into a group, which then becomes the source and is painted once with the
    // weight.
    cairo_push_group(mCr);
    render(handle);
    cairo_pop_group_to_source(mCr);
    cairo_paint_with_alpha(mCr, weight);
  };

  if (!data->tint)
  {
    renderBlended(data->handle);
    return;
  }
  // Tinted: the fills' coverage (with their own opacity) painted in the tint, then the strokes as drawn.
  cairo_push_group(mCr);
  render(data->fillsOnly);
  // Only the group's alpha is used, as a mask for the tint set by SetColor, so the fills' own
  // colours do not show.
  cairo_pattern_t* fills = cairo_pop_group(mCr);
  SetColor(*data->tint, blend);
  cairo_mask(mCr, fills);
  cairo_pattern_destroy(fills);
  // The strokes come after, on top of the tinted fills, and keep their colours.
  renderBlended(data->strokesOnly);
}

void CairoBackend::DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend)
{
  if (!mCr || !svg.IsValid() || bounds.Empty()) return;
  // The smaller ratio keeps the whole image inside; bounds 100×50 and an image 20×20 give scale
  // 2.5, a 50×50 image at the centre.
  const double scale = std::min(double(bounds.W()) / svg.W(), double(bounds.H()) / svg.H());
  const double w = svg.W() * scale, h = svg.H() * scale;
  RenderSVG(svg, bounds.MW() - 0.5 * w, bounds.MH() - 0.5 * h, w, h, blend);
  KeepContextUsable("an SVG");
}

void CairoBackend::DrawRotatedSVG(const ISVG& svg, float cx, float cy, float width, float height,
                                  double angle, const IBlend* blend)
{
  if (!mCr || !svg.IsValid()) return;
  cairo_save(mCr);
  // Drawing the image centred on the new origin makes the rotation turn about (cx, cy).
  cairo_translate(mCr, cx, cy);
  // y grows downwards, so a positive angle turns clockwise on screen.
  cairo_rotate(mCr, angle * std::numbers::pi / 180.0);
  RenderSVG(svg, -0.5 * width, -0.5 * height, width, height, blend);
  cairo_restore(mCr);
  KeepContextUsable("an SVG");
}

void CairoBackend::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame, const IBlend* blend)
{
  if (!mCr || !bitmap.IsValid()) return;
  const double frameH = bitmap.FrameHeight();
  // Frames are stacked vertically; out-of-range frames clamp, so 0 draws frame 1.
  const int f = std::clamp(frame, 1, bitmap.N());
  cairo_save(mCr);
  cairo_rectangle(mCr, bounds.L, bounds.T, bitmap.W(), frameH);
  cairo_clip(mCr);
  // The strip is shifted up by (f - 1) frame heights so the chosen frame falls in the clip; frame
  // height 30 and f = 3 place the strip 60 units above the top.
  cairo_set_source_surface(mCr, bitmap.Surface(), bounds.L, bounds.T - (f - 1) * frameH);
  cairo_paint_with_alpha(mCr, BlendWeight(blend));
  cairo_restore(mCr);
  KeepContextUsable("a bitmap");
}

void CairoBackend::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend,
                            float thickness)
{
  if (!mCr) return;
  SetColor(color, blend);
  cairo_set_line_width(mCr, thickness);
  cairo_set_line_cap(mCr, CAIRO_LINE_CAP_BUTT);
  cairo_move_to(mCr, x1, y1);
  cairo_line_to(mCr, x2, y2);
  cairo_stroke(mCr);
}

void CairoBackend::DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend,
                              float thickness)
{
  if (!mCr) return;
  SetColor(color, blend);
  cairo_set_line_width(mCr, thickness);
  // Without a new path, cairo_arc would join the circle by a line from the current point.
  cairo_new_path(mCr);
  cairo_arc(mCr, cx, cy, r, 0, 2 * std::numbers::pi);
  cairo_stroke(mCr);
}

void CairoBackend::DrawRect(const IColor& color, const IRECT& b, const IBlend* blend, float thickness)
{
  if (!mCr) return;
  SetColor(color, blend);
  cairo_set_line_width(mCr, thickness);
  cairo_rectangle(mCr, b.L, b.T, b.W(), b.H());
  cairo_stroke(mCr);
}

void CairoBackend::FillRect(const IColor& color, const IRECT& b, const IBlend* blend)
{
  if (!mCr) return;
  SetColor(color, blend);
  cairo_rectangle(mCr, b.L, b.T, b.W(), b.H());
  cairo_fill(mCr);
}

void CairoBackend::FillRoundRect(const IColor& color, const IRECT& b, float cornerRadius, const IBlend* blend)
{
  if (!mCr) return;
  // The radius cannot exceed half the shorter side; bounds 40×20 with radius 15 use 10, so the
  // short ends are fully round.
  const double r = std::clamp(double(cornerRadius), 0.0, 0.5 * std::min(b.W(), b.H()));
  if (r <= 0.0)
  {
    FillRect(color, b, blend);
    return;
  }
  const double pi = std::numbers::pi;
  SetColor(color, blend);
  cairo_new_path(mCr);
  // Four quarter arcs clockwise from the top-right; Cairo joins them with the straight edges.
  cairo_arc(mCr, b.R - r, b.T + r, r, -0.5 * pi, 0);
  cairo_arc(mCr, b.R - r, b.B - r, r, 0, 0.5 * pi);
  cairo_arc(mCr, b.L + r, b.B - r, r, 0.5 * pi, pi);
  cairo_arc(mCr, b.L + r, b.T + r, r, pi, 1.5 * pi);
  cairo_close_path(mCr);
  cairo_fill(mCr);
}

void CairoBackend::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3,
                                float y3, const IBlend* blend)
{
  if (!mCr) return;
  SetColor(color, blend);
  cairo_move_to(mCr, x1, y1);
  cairo_line_to(mCr, x2, y2);
  cairo_line_to(mCr, x3, y3);
  cairo_close_path(mCr);
  cairo_fill(mCr);
}

void CairoBackend::SetFont(cairo_t* cr, const IText& text)
{
  // An identifier the registry cannot supply falls back to a generic sans face.
  if (cairo_font_face_t* face = mFonts.Face(text.font, mResourceDir()))
    cairo_set_font_face(cr, face);
  else
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, text.size);
  // Unhinted metrics keep a text's place the same at every draw scale.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

float CairoBackend::MeasureText(const IText& text, std::string_view str)
{
  if (str.empty()) return 0.f;
  // A measuring context in error is replaced, since it would measure nothing more.
  if (mMeasureCr && cairo_status(mMeasureCr) != CAIRO_STATUS_SUCCESS)
  {
    cairo_destroy(mMeasureCr);
    mMeasureCr = nullptr;
  }
  if (!mMeasureCr)
  {
    // One pixel is enough: only extents are read from it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    mMeasureCr = cairo_create(surface);
    cairo_surface_destroy(surface); // the context holds it
  }
  SetFont(mMeasureCr, text);
  // Cairo takes only well-formed UTF-8; the bad bytes are measured as what DrawText puts in their place.
  const std::string shown = IsValidUtf8(str) ? std::string(str) : MendUtf8(str);
  cairo_text_extents_t te;
  cairo_text_extents(mMeasureCr, shown.c_str(), &te);
  // x_advance is the pen's advance, so trailing spaces count; a context error gives 0.
  return cairo_status(mMeasureCr) == CAIRO_STATUS_SUCCESS ? static_cast<float>(te.x_advance) : 0.f;
}

void CairoBackend::DrawText(const IText& text, const std::string& str, const IRECT& b, const IBlend* blend)
{
  if (!mCr || str.empty()) return;
  // Names from outside (ports, devices, files) may hold any bytes; Cairo refuses a text that is not UTF-8
  // and leaves its context in error, so such a text is drawn mended.
  std::string mended;
  const bool valid = IsValidUtf8(str);
  if (!valid)
  {
    mended = MendUtf8(str);
    const auto chars = [](std::string_view s) { return static_cast<float>(CountChars(s)); };
    // The measure counts characters, so the 80 limits the logged sample by character count.
    LogOnce("a text that is not UTF-8 is drawn with replacement characters: \"" +
            FitText(mended, 80.f, chars) + "\"");
  }
  const char* shown = valid ? str.c_str() : mended.c_str();
  // The save and restore keep this text's font and colour from leaking into later drawing.
  cairo_save(mCr);
  SetFont(mCr, text);

  cairo_font_extents_t fe;
  cairo_font_extents(mCr, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(mCr, shown, &te);

  double x = b.L;
  switch (text.align)
  {
  case EAlign::Near:
    x = b.L;
    break;
  case EAlign::Center:
    // For bounds 0 to 100 and an advance of 40, x is 30.
    x = b.MW() - 0.5 * te.x_advance;
    break;
  case EAlign::Far:
    x = b.R - te.x_advance;
    break;
  }
  double y = b.T;
  switch (text.valign)
  {
  case EVAlign::Top:
    y = b.T + fe.ascent;
    break;
  case EVAlign::Middle:
    // Centres the span from ascent to descent; midline 50, ascent 12 and descent 4 give a baseline
    // at 54.
    y = b.MH() + 0.5 * (fe.ascent - fe.descent);
    break;
  case EVAlign::Bottom:
    y = b.B - fe.descent;
    break;
  }
  SetColor(text.fgColor, blend);
  cairo_move_to(mCr, x, y);
  cairo_show_text(mCr, shown);
  cairo_restore(mCr);
  KeepContextUsable("a text");
}

} // namespace iplug::igraphics
