#include "ColorSchemes.h"

namespace
{
struct ColorScheme
{
  const char* name;
  const char* background;
};

constexpr ColorScheme kColorSchemes[] = {
    {"grapes", "colorscheme_sunset_bg.svg"}, {"grass", "colorscheme_lime_bg.svg"},
    {"orange", "colorscheme_gold_bg.svg"},   {"sky", "colorscheme_ocean_bg.svg"},
    {"rust", "colorscheme_tan_bg.svg"},      {"coral", "colorscheme_tequila_sunrise_bg.svg"},
};
constexpr int kNumColorSchemes = static_cast<int>(sizeof kColorSchemes / sizeof kColorSchemes[0]);
// A hand-edited file may hold any number: such an index has no name and the "sky" background.
constexpr int kFallbackScheme = 3;

bool IsScheme(int index)
{
  return index >= 0 && index < kNumColorSchemes;
}
} // namespace

const char* ColorSchemeName(int index)
{
  return IsScheme(index) ? kColorSchemes[index].name : "";
}

const char* ColorSchemeBackground(int index)
{
  return kColorSchemes[IsScheme(index) ? index : kFallbackScheme].background;
}
