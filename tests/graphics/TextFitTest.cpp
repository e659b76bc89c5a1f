// Fitting texts by whole UTF-8 characters: which bytes form characters, how bad bytes are mended, and where a
// text too wide for its box is cut and wrapped.
#include "TextFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace iplug::igraphics;

namespace
{

// One unit per character, so that widths in the tables read as character counts.
float PerChar(std::string_view s)
{
  return static_cast<float>(CountChars(s));
}

std::string Repeat(const std::string& s, int n)
{
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

const std::string kZhe = "\xD0\x96"; // Ж
const std::string kEll(kEllipsis);

} // namespace

TEST(TextFit, WellFormedCharactersAreToldFromBadBytes)
{
  struct Case
  {
    std::string text;
    std::vector<size_t> lengths; // Utf8CharLength at each boundary in turn (0: a bad byte)
    std::string mended;
  };
  const std::string ff(kReplacementChar);
  const Case cases[] = {
      {"ab", {1, 1}, "ab"},
      {kZhe, {2}, kZhe},
      {"\xE6\x97\xA5", {3}, "\xE6\x97\xA5"},                 // 日
      {"\xF0\x9F\xA5\x81", {4}, "\xF0\x9F\xA5\x81"},         // an emoji beyond the basic plane
      {"a\xD0", {1, 0}, "a" + ff},                           // a two-byte character cut after its first byte
      {"\xE2\x82", {0, 0}, ff + ff},                         // three-byte character cut short
      {"\x80z", {0, 1}, ff + "z"},                           // a stray continuation byte
      {"\xC0\xAF", {0, 0}, ff + ff},                         // an overlong '/'
      {"\xED\xA0\x80", {0, 0, 0}, ff + ff + ff},             // a surrogate
      {"\xF4\x90\x80\x80", {0, 0, 0, 0}, ff + ff + ff + ff}, // beyond U+10FFFF
      {"\xFF" + kZhe, {0, 2}, ff + kZhe},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::vector<size_t> lengths;
    for (size_t pos = 0; pos < c.text.size(); pos = NextCharBoundary(c.text, pos))
      lengths.push_back(Utf8CharLength(c.text, pos));
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(CountChars(c.text), c.lengths.size());
    const bool valid = std::find(c.lengths.begin(), c.lengths.end(), 0u) == c.lengths.end();
    EXPECT_EQ(IsValidUtf8(c.text), valid);
    EXPECT_EQ(MendUtf8(c.text), c.mended);
    EXPECT_TRUE(IsValidUtf8(MendUtf8(c.text)));
  }
}

TEST(TextFit, ATextTooWideIsCutOnACharacterBoundaryWithTheEllipsis)
{
  struct Case
  {
    const char* what;
    std::string text;
    float width;
    std::string fitted;
  };
  const std::string emoji = "\xF0\x9F\xA5\x81";
  const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"; // 日本語
  const Case cases[] = {
      {"ASCII, exact fit", "preferences", 11.f, "preferences"},
      {"ASCII, one over", "preferences", 10.f, "preferenc" + kEll},
      {"Cyrillic, exact fit", "a" + Repeat(kZhe, 29), 30.f, "a" + Repeat(kZhe, 29)},
      {"Cyrillic, one over", "a" + Repeat(kZhe, 29), 29.f, "a" + Repeat(kZhe, 27) + kEll},
      {"Cyrillic, a cut that bytes would split", "a" + Repeat(kZhe, 29), 23.f, "a" + Repeat(kZhe, 21) + kEll},
      {"CJK", cjk + cjk, 4.f, cjk + kEll},
      {"emoji", Repeat(emoji, 3), 2.f, emoji + kEll},
      {"emoji, exact fit", Repeat(emoji, 3), 3.f, Repeat(emoji, 3)},
      {"bad bytes count as characters and are kept",
       "ab\xFF\xFE"
       "cd",
       4.f, "ab\xFF" + kEll},
      {"a character cut short at the end", "a" + kZhe + "\xD0", 2.f, "a" + kEll},
      {"no space before the ellipsis", "ab cd", 4.f, "ab" + kEll},
      {"not even one character fits", "abc", 0.5f, kEll},
      {"empty", "", 0.f, ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string fitted = FitText(c.text, c.width, PerChar);
    EXPECT_EQ(fitted, c.fitted);
    EXPECT_TRUE(IsValidUtf8(fitted) || !IsValidUtf8(c.text)) << "a well-formed text stays well-formed";
  }
}

TEST(TextFit, TheCutFollowsTheWidthOfEachCharacterNotItsBytes)
{
  // Wide characters: two units each for anything beyond ASCII, one for ASCII.
  const auto wide = [](std::string_view s)
  {
    float w = 0.f;
    for (size_t pos = 0; pos < s.size(); pos = NextCharBoundary(s, pos))
      w += static_cast<unsigned char>(s[pos]) < 0x80 ? 1.f : 2.f;
    return w;
  };
  const std::string text = "a" + Repeat(kZhe, 29);
  const std::string fitted = FitText(text, 20.f, wide);
  EXPECT_EQ(fitted, "a" + Repeat(kZhe, 8) + kEll) << "1 + 8 * 2 + 2 = 19 units; one more would be 21";
  EXPECT_LE(wide(fitted), 20.f);
}

TEST(TextFit, WrappedLinesKeepWordsWholeAndCutOnlyAWordLongerThanALine)
{
  struct Case
  {
    const char* what;
    std::string text;
    float width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"words to lines", "one two three four", 8.f, {"one two", "three", "four"}},
      {"exact fit", "one two", 7.f, {"one two"}},
      {"a word longer than a line",
       "to " + Repeat(kZhe, 12) + " end",
       6.f,
       {"to", Repeat(kZhe, 5) + kEll, "end"}},
      {"line breaks and extra spaces", "first\nsecond  line", 20.f, {"first", "second line"}},
      {"bad bytes stay in their word", "ok \xFF\xFE", 5.f, {"ok \xFF\xFE"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WrapText(c.text, c.width, PerChar), c.lines);
  }
}
