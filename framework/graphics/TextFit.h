// Text as UTF-8 characters: telling well-formed text from bytes that are not, mending the latter for drawing,
// and fitting a text to a width by whole characters, with an ellipsis where it is cut.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace iplug::igraphics
{

// The mark that ends a cut text: U+2026, one character.
inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
// What takes the place of each byte that belongs to no well-formed character: U+FFFD.
inline constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

// [any-thread] The length in bytes of the well-formed character at `pos` (1 to 4), or 0 when the bytes there
// are not one: a stray continuation byte, a sequence cut short, an overlong form, a surrogate, a code beyond
// U+10FFFF, or `pos` at the end.
size_t Utf8CharLength(std::string_view text, size_t pos);

// [any-thread] The position of the next character boundary after `pos`: a byte that belongs to no
// well-formed character counts as a character of its own, so that no cut ever splits a well-formed one.
size_t NextCharBoundary(std::string_view text, size_t pos);

// [any-thread] How many characters the text has, counted as NextCharBoundary steps.
size_t CountChars(std::string_view text);

// [any-thread] Whether every byte of the text belongs to a well-formed character.
bool IsValidUtf8(std::string_view text);

// [any-thread] The text with each byte that belongs to no well-formed character replaced by U+FFFD.
std::string MendUtf8(std::string_view text);

// The width (units) a text takes when drawn; measured by whoever fits the text.
using TextMeasure = std::function<float(std::string_view text)>;

// [any-thread, as far as `measure` allows] The text when it fits `width`; else its longest beginning, cut
// at a character boundary and without trailing spaces, that fits together with the ellipsis (the ellipsis
// alone when not even one character does). Bytes that are not UTF-8 are kept, each as one character.
std::string FitText(std::string_view text, float width, const TextMeasure& measure);

// [any-thread, as far as `measure` allows] The text in lines that each fit `width`: words are separated by
// spaces and kept whole where a line holds them, a line break starts a new line, and a word longer than a
// whole line is cut by FitText.
std::vector<std::string> WrapText(std::string_view text, float width, const TextMeasure& measure);

} // namespace iplug::igraphics
