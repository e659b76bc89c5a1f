// Plain value types of the editor toolkit: rectangles, colours, blends, mouse modifiers, text and the
// vector style record that stock and product controls share.
// Plain values: usable on any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace iplug::igraphics
{

// A rectangle in editor units: left, top, right, bottom as 32-bit floats, y growing downwards.
struct IRECT
{
  float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

  constexpr float W() const { return R - L; }
  constexpr float H() const { return B - T; }
  constexpr float MW() const { return 0.5f * (L + R); }
  constexpr float MH() const { return 0.5f * (T + B); }
  constexpr bool Empty() const { return !(R > L && B > T); }
  // Half-open on the right and bottom so that two touching rectangles never both claim a point.
  constexpr bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }
  constexpr bool Intersects(const IRECT& o) const { return L < o.R && o.L < R && T < o.B && o.T < B; }
  IRECT Union(const IRECT& o) const
  {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return {std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B)};
  }
  IRECT Intersect(const IRECT& o) const
  {
    IRECT r{std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B)};
    return r.Empty() ? IRECT{} : r;
  }
  constexpr IRECT GetPadded(float p) const { return {L - p, T - p, R + p, B + p}; }
  constexpr IRECT GetTranslated(float x, float y) const { return {L + x, T + y, R + x, B + y}; }
  constexpr IRECT GetScaled(float s) const { return {L * s, T * s, R * s, B * s}; }
  // Centred rectangle of the given size.
  constexpr IRECT GetCentredInside(float w, float h) const
  {
    return {MW() - 0.5f * w, MH() - 0.5f * h, MW() + 0.5f * w, MH() + 0.5f * h};
  }
  constexpr bool operator==(const IRECT&) const = default;
};

// A colour as alpha, red, green, blue, each an int 0 to 255.
struct IColor
{
  int A = 255, R = 0, G = 0, B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  constexpr bool operator==(const IColor&) const = default;
  // 0xRRGGBB, opaque.
  static constexpr IColor FromRGB(unsigned rgb)
  {
    return {255, int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
  }
};

inline constexpr IColor COLOR_TRANSPARENT{0, 0, 0, 0};
inline constexpr IColor COLOR_BLACK{255, 0, 0, 0};
inline constexpr IColor COLOR_WHITE{255, 255, 255, 255};
inline constexpr IColor COLOR_LIGHT_GRAY{255, 240, 240, 240};
inline constexpr IColor COLOR_GRAY{255, 128, 128, 128};
inline constexpr IColor COLOR_RED{255, 255, 0, 0};

enum class EBlend
{
  Default
};

// How a drawing is composited: only the weight (opacity multiplier, 0 to 1) is used.
struct IBlend
{
  EBlend method = EBlend::Default;
  float weight = 1.f;

  constexpr IBlend() = default;
  constexpr IBlend(EBlend m, float w) : method(m), weight(w) {}
};

// Opacity of an optional blend: none means full opacity.
inline float BlendWeight(const IBlend* blend)
{
  return blend ? std::clamp(blend->weight, 0.f, 1.f) : 1.f;
}

// Mouse buttons and keyboard modifiers held during a mouse event.
struct IMouseMod
{
  bool L = false, R = false, S = false, C = false, A = false;

  constexpr IMouseMod() = default;
  constexpr IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
      : L(l), R(r), S(s), C(c), A(a)
  {
  }
};

// One key press: the X keysym (an ASCII key's keysym is its character), the text it types (UTF-8, may be
// empty) and the modifiers held.
struct IKeyPress
{
  unsigned long keysym = 0;
  std::string utf8;
  bool S = false, C = false, A = false;
};

enum class EAlign
{
  Near,
  Center,
  Far
};

enum class EVAlign
{
  Top,
  Middle,
  Bottom
};

inline constexpr const char* kDefaultFontId = "Nunito";

// How a text is drawn: size in units, colour, font identifier and alignment inside its rectangle.
struct IText
{
  float size = 14.f;
  IColor fgColor = COLOR_BLACK;
  std::string font = kDefaultFontId;
  EAlign align = EAlign::Center;
  EVAlign valign = EVAlign::Middle;

  IText() = default;
  IText(float s, IColor c, std::string f = kDefaultFontId, EAlign a = EAlign::Center,
        EVAlign v = EVAlign::Middle)
      : size(s), fgColor(c), font(std::move(f)), align(a), valign(v)
  {
  }
  IText WithSize(float s) const
  {
    IText t = *this;
    t.size = s;
    return t;
  }
  IText WithFGColor(IColor c) const
  {
    IText t = *this;
    t.fgColor = c;
    return t;
  }
  IText WithFont(std::string f) const
  {
    IText t = *this;
    t.font = std::move(f);
    return t;
  }
  IText WithAlign(EAlign a) const
  {
    IText t = *this;
    t.align = a;
    return t;
  }
  IText WithVAlign(EVAlign v) const
  {
    IText t = *this;
    t.valign = v;
    return t;
  }
};

// Roles of the colours of a vector style.
enum EVColor
{
  kBG = 0, // background
  kFG,     // foreground: the fill of panels and buttons
  kPR,     // pressed
  kFR,     // frame
  kHL,     // highlight under the mouse
  kSH,     // shadow
  kX1,     // extra colours
  kX2,
  kX3,
  kNumVColors
};

using IVColorSpec = std::array<IColor, kNumVColors>;

inline constexpr IVColorSpec kDefaultColorSpec{
    COLOR_TRANSPARENT,          // kBG
    IColor{255, 200, 200, 200}, // kFG
    IColor{255, 150, 150, 150}, // kPR
    IColor{255, 60, 60, 60},    // kFR
    IColor{40, 255, 255, 255},  // kHL
    IColor{60, 0, 0, 0},        // kSH
    IColor{255, 220, 60, 40},   // kX1
    IColor{255, 40, 120, 220},  // kX2
    IColor{255, 60, 180, 80},   // kX3
};

// The style record of vector controls: colours, frame and shadows, corner roundness and the texts used for a
// control's label and value. Copied by value into every control that uses it.
struct IVStyle
{
  bool showLabel = true;
  bool showValue = true;
  IVColorSpec colorSpec = kDefaultColorSpec;
  IText labelText{14.f, COLOR_BLACK, kDefaultFontId, EAlign::Center, EVAlign::Middle};
  IText valueText{14.f, COLOR_BLACK, kDefaultFontId, EAlign::Center, EVAlign::Bottom};
  bool hideCursor = true;
  bool drawFrame = true;
  bool drawShadows = true;
  float roundness = 0.f; // corner radius in units; 0 gives square corners
  float frameThickness = 1.f;
  float shadowOffset = 3.f;

  const IColor& GetColor(EVColor c) const { return colorSpec[c]; }

  IVStyle WithColor(EVColor c, IColor col) const
  {
    IVStyle s = *this;
    s.colorSpec[c] = col;
    return s;
  }
  IVStyle WithDrawFrame(bool b) const
  {
    IVStyle s = *this;
    s.drawFrame = b;
    return s;
  }
  IVStyle WithDrawShadows(bool b) const
  {
    IVStyle s = *this;
    s.drawShadows = b;
    return s;
  }
  IVStyle WithRoundness(float r) const
  {
    IVStyle s = *this;
    s.roundness = r;
    return s;
  }
  IVStyle WithLabelText(const IText& t) const
  {
    IVStyle s = *this;
    s.labelText = t;
    return s;
  }
  IVStyle WithValueText(const IText& t) const
  {
    IVStyle s = *this;
    s.valueText = t;
    return s;
  }
  IVStyle WithShowLabel(bool b) const
  {
    IVStyle s = *this;
    s.showLabel = b;
    return s;
  }
  IVStyle WithShowValue(bool b) const
  {
    IVStyle s = *this;
    s.showValue = b;
    return s;
  }
};

inline const IVStyle DEFAULT_STYLE{};

} // namespace iplug::igraphics
