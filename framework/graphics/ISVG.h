// Handles to parsed artwork: vector images (SVG through librsvg) and bitmaps (PNG through stb_image).
// Handles are cheap to copy and share the parsed data; an empty handle draws nothing.
#pragma once

#include "IGraphicsStructs.h"

#include <memory>
#include <optional>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace iplug::igraphics
{

struct SVGData;

// A parsed vector image with the width and height of its own coordinate space (its drawing size).
class ISVG
{
public:
  ISVG() = default;

  // [ui-thread] Parses an SVG file; on failure logs one line naming the file and returns an empty handle.
  static ISVG FromFile(const std::string& path, float dpi = 72.f);
  // [ui-thread] Parses SVG text held in memory; `name` appears in the log line on failure.
  static ISVG FromText(const std::string& text, const std::string& name, float dpi = 72.f);

  bool IsValid() const { return mData != nullptr; }
  explicit operator bool() const { return IsValid(); }
  float W() const;
  float H() const;
  const std::string& Name() const;

  // [ui-thread] Gives every shape of the image the fill colour `color` from now on; strokes and each shape's
  // opacity stay as drawn. Shared by every copy of this handle; another load of the same file is not tinted.
  void SetTint(IColor color);
  std::optional<IColor> GetTint() const;

  SVGData* Data() const { return mData.get(); }

private:
  std::shared_ptr<SVGData> mData;
};

struct BitmapData;

// A decoded raster image, possibly holding several frames stacked vertically.
class IBitmap
{
public:
  IBitmap() = default;

  // [ui-thread] Decodes a PNG (or any format stb_image reads); on failure logs one line and returns an empty
  // one.
  static IBitmap FromFile(const std::string& path, int nFrames = 1);

  bool IsValid() const { return mData != nullptr; }
  explicit operator bool() const { return IsValid(); }
  int W() const;
  int H() const; // height of the whole image; FrameHeight() is one frame
  int N() const;
  float FrameHeight() const { return N() > 0 ? float(H()) / float(N()) : 0.f; }
  const std::string& Name() const;
  cairo_surface_t* Surface() const;

private:
  std::shared_ptr<BitmapData> mData;
};

} // namespace iplug::igraphics
