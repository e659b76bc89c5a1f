// Internal: what an SVG or bitmap handle holds, seen only by the toolkit's own drawing code.
#pragma once

#include "IGraphicsStructs.h"

#include <librsvg/rsvg.h>

#include <optional>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace iplug::igraphics
{

struct SVGData
{
  RsvgHandle* handle = nullptr;
  float width = 0.f, height = 0.f;
  std::string name;
  std::optional<IColor> tint;
  // Kept so that tinting can parse the document again with fills and strokes separated.
  std::string text;
  float dpi = 72.f;
  RsvgHandle* fillsOnly = nullptr;   // strokes removed: the part that takes the tint
  RsvgHandle* strokesOnly = nullptr; // fills removed: drawn as it is, over the tinted fills

  SVGData() = default;
  SVGData(const SVGData&) = delete;
  SVGData& operator=(const SVGData&) = delete;
  ~SVGData();
};

struct BitmapData
{
  cairo_surface_t* surface = nullptr;
  int width = 0, height = 0, frames = 1;
  std::string name;

  BitmapData() = default;
  BitmapData(const BitmapData&) = delete;
  BitmapData& operator=(const BitmapData&) = delete;
  ~BitmapData();
};

} // namespace iplug::igraphics
