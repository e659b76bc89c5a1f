/*
 * Loads artwork into shared handles. SVG text is parsed by librsvg into an SVGData record, and
 * images are decoded by stb_image into a cairo image surface owned by a BitmapData record.
 * FromFile reads the whole file and passes its text to FromText, which works out the drawing size;
 * SetTint later parses the kept text twice more to split fills from strokes. Each failure logs one
 * line and gives an empty handle, whose accessors return zero, null or an empty name.
 */
#include "ISVG.h"

#include "GraphicsLog.h"
#include "SVGData.h"

#include <cairo.h>
#include <stb_image.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace iplug::igraphics
{

namespace
{
// Name() of an empty handle returns this by reference, so it has to outlive every caller.
const std::string kNoName;

std::string BaseName(const std::string& path)
{
  // Only '/' separates folders: "art/knob.svg" gives "knob.svg", and a path with no slash is
  // returned whole.
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

SVGData::~SVGData()
{
  // Any of the three may be null: fillsOnly and strokesOnly are set only by SetTint, and each one
  // present holds one reference, released here.
  for (RsvgHandle* h : {handle, fillsOnly, strokesOnly})
    if (h) g_object_unref(h);
}

namespace
{
// Parses the document and applies a user stylesheet; "!important" lets it win over the document's own
// attributes.
RsvgHandle* ParseWithStylesheet(const std::string& text, const char* css, float dpi)
{
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), gsize(text.size()), &error);
  if (handle && rsvg_handle_set_stylesheet(handle, reinterpret_cast<const guint8*>(css), strlen(css), &error))
  {
    rsvg_handle_set_dpi(handle, dpi);
    return handle;
  }
  // On a failed parse or stylesheet, both the error and any half-made handle are released, so a
  // caller only ever owns a handle that fully succeeded.
  if (error) g_error_free(error);
  if (handle) g_object_unref(handle);
  return nullptr;
}
} // namespace

BitmapData::~BitmapData()
{
  if (surface) cairo_surface_destroy(surface);
}

ISVG ISVG::FromText(const std::string& text, const std::string& name, float dpi)
{
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
  if (!handle)
  {
    GraphicsLog("cannot load SVG \"" + name + "\": " + (error ? error->message : "parse error"));
    if (error) g_error_free(error);
    return {};
  }
  rsvg_handle_set_dpi(handle, dpi);

  // The drawing size is the document's own width and height; a document with only a viewBox uses its size.
  gdouble w = 0, h = 0;
  // Zero or negative sizes count as missing. A document with width="0" and viewBox "0 0 48 32"
  // gives a 48 by 32 drawing.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0)
  {
    gboolean hasW, hasH, hasViewBox;
    RsvgLength lw, lh;
    RsvgRectangle viewBox;
    rsvg_handle_get_intrinsic_dimensions(handle, &hasW, &lw, &hasH, &lh, &hasViewBox, &viewBox);
    if (hasViewBox)
    {
      w = viewBox.width;
      h = viewBox.height;
    }
  }
  if (w <= 0 || h <= 0)
  {
    GraphicsLog("cannot load SVG \"" + name + "\": the document has no size");
    // There is neither a positive size nor a viewBox, so no SVGData takes the handle and it is
    // released here.
    g_object_unref(handle);
    return {};
  }

  ISVG svg;
  svg.mData = std::make_shared<SVGData>();
  svg.mData->handle = handle;
  svg.mData->width = float(w);
  svg.mData->height = float(h);
  svg.mData->name = name;
  svg.mData->text = text;
  svg.mData->dpi = dpi;
  return svg;
}

ISVG ISVG::FromFile(const std::string& path, float dpi)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
  {
    GraphicsLog("cannot load SVG \"" + BaseName(path) + "\": no readable file at " +
                (path.empty() ? std::string("(no path)") : path));
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return FromText(text.str(), BaseName(path), dpi);
}

float ISVG::W() const
{
  return mData ? mData->width : 0.f;
}
float ISVG::H() const
{
  return mData ? mData->height : 0.f;
}
const std::string& ISVG::Name() const
{
  return mData ? mData->name : kNoName;
}

void ISVG::SetTint(IColor color)
{
  // Each split handle is parsed once per SVGData and then reused. One that parsed is kept even
  // when the other failed, so a later call retries only the missing one; the tint changes only
  // when both exist.
  if (!mData) return;
  if (!mData->fillsOnly)
    mData->fillsOnly = ParseWithStylesheet(mData->text, "* { stroke: none !important; }", mData->dpi);
  if (!mData->strokesOnly)
    mData->strokesOnly = ParseWithStylesheet(mData->text, "* { fill: none !important; }", mData->dpi);
  if (!mData->fillsOnly || !mData->strokesOnly)
  {
    GraphicsLog("cannot tint SVG \"" + mData->name + "\": the document did not parse again");
    return;
  }
  mData->tint = color;
}

std::optional<IColor> ISVG::GetTint() const
{
  return mData ? mData->tint : std::nullopt;
}

IBitmap IBitmap::FromFile(const std::string& path, int nFrames)
{
  int w = 0, h = 0, channels = 0;
  // Four channels are always requested, so pixels holds w*h RGBA bytes whatever the file stored.
  // An empty path never reaches stb.
  stbi_uc* pixels = path.empty() ? nullptr : stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (!pixels)
  {
    GraphicsLog("cannot load bitmap \"" + BaseName(path) +
                "\": " + (path.empty() ? std::string("no such file") : std::string(stbi_failure_reason())) +
                " (" + (path.empty() ? std::string("(no path)") : path) + ")");
    return {};
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
  {
    stbi_image_free(pixels);
    cairo_surface_destroy(surface);
    GraphicsLog("cannot load bitmap \"" + BaseName(path) + "\": image too large");
    return {};
  }
  // Cairo wants native-endian 32-bit words with premultiplied alpha; stb gives straight RGBA bytes.
  cairo_surface_flush(surface);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y)
  {
    auto* row = reinterpret_cast<uint32_t*>(dst + y * stride);
    for (int x = 0; x < w; ++x)
    {
      const stbi_uc* p = pixels + 4 * (y * w + x);
      const uint32_t a = p[3];
      // Each channel is scaled by alpha and rounded: red 200 at alpha 128 gives (200*128+127)/255
      // = 100, alpha 255 leaves channels unchanged, and alpha 0 zeroes them.
      const uint32_t r = (p[0] * a + 127) / 255, g = (p[1] * a + 127) / 255, b = (p[2] * a + 127) / 255;
      // The word holds A, R, G, B from high to low byte. Rows start every stride bytes, which may
      // exceed 4*w.
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface);
  stbi_image_free(pixels);

  IBitmap bitmap;
  bitmap.mData = std::make_shared<BitmapData>();
  bitmap.mData->surface = surface;
  bitmap.mData->width = w;
  bitmap.mData->height = h;
  // A frame count below 1 is stored as 1, so FrameHeight of a loaded bitmap never divides by zero.
  bitmap.mData->frames = nFrames < 1 ? 1 : nFrames;
  bitmap.mData->name = BaseName(path);
  return bitmap;
}

int IBitmap::W() const
{
  return mData ? mData->width : 0;
}
int IBitmap::H() const
{
  return mData ? mData->height : 0;
}
int IBitmap::N() const
{
  return mData ? mData->frames : 0;
}
const std::string& IBitmap::Name() const
{
  return mData ? mData->name : kNoName;
}
cairo_surface_t* IBitmap::Surface() const
{
  return mData ? mData->surface : nullptr;
}

} // namespace iplug::igraphics
