#include "TextFit.h"

namespace iplug::igraphics
{

size_t Utf8CharLength(std::string_view text, size_t pos)
{
  if (pos >= text.size()) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  // The well-formed sequences: the lead byte gives the length and the range of the second byte (narrower
  // after E0, ED, F0 and F4, which is what rules out overlong forms, surrogates and codes past U+10FFFF);
  // every later byte is a plain continuation byte.
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
  {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  }
  else if (lead >= 0xF0 && lead <= 0xF4)
  {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  else
    return 0;
  if (text.size() - pos < length) return 0;
  if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) return 0;
  return length;
}

size_t NextCharBoundary(std::string_view text, size_t pos)
{
  if (pos >= text.size()) return text.size();
  const size_t length = Utf8CharLength(text, pos);
  return pos + (length == 0 ? 1 : length);
}

size_t CountChars(std::string_view text)
{
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); pos = NextCharBoundary(text, pos))
    ++count;
  return count;
}

bool IsValidUtf8(std::string_view text)
{
  for (size_t pos = 0; pos < text.size();)
  {
    const size_t length = Utf8CharLength(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string MendUtf8(std::string_view text)
{
  std::string mended;
  mended.reserve(text.size());
  for (size_t pos = 0; pos < text.size();)
  {
    const size_t length = Utf8CharLength(text, pos);
    if (length == 0)
    {
      mended += kReplacementChar;
      ++pos;
      continue;
    }
    mended += text.substr(pos, length);
    pos += length;
  }
  return mended;
}

std::string FitText(std::string_view text, float width, const TextMeasure& measure)
{
  if (measure(text) <= width) return std::string(text);
  std::vector<size_t> ends; // ends[n - 1]: the byte position after the first n characters
  for (size_t pos = 0; pos < text.size();)
  {
    pos = NextCharBoundary(text, pos);
    ends.push_back(pos);
  }
  auto cut = [&](size_t n)
  {
    std::string_view head = text.substr(0, n == 0 ? 0 : ends[n - 1]);
    while (!head.empty() && head.back() == ' ')
      head.remove_suffix(1);
    return std::string(head) + std::string(kEllipsis);
  };
  // The text as a whole does not fit, so at most all but its last character do; a text grows with each
  // character it keeps, so the longest beginning that fits is found by halving.
  size_t lo = 0, hi = ends.empty() ? 0 : ends.size() - 1;
  while (lo < hi)
  {
    const size_t mid = (lo + hi + 1) / 2;
    if (measure(cut(mid)) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return cut(lo);
}

std::vector<std::string> WrapText(std::string_view text, float width, const TextMeasure& measure)
{
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size())
  {
    size_t stop = text.find('\n', start);
    if (stop == std::string_view::npos) stop = text.size();
    const std::string_view paragraph = text.substr(start, stop - start);
    std::string line;
    size_t pos = 0;
    while (pos < paragraph.size())
    {
      size_t end = paragraph.find(' ', pos);
      if (end == std::string_view::npos) end = paragraph.size();
      const std::string_view word = paragraph.substr(pos, end - pos);
      pos = end + 1;
      if (word.empty()) continue;
      if (!line.empty())
      {
        const std::string longer = line + " " + std::string(word);
        if (measure(longer) <= width)
        {
          line = longer;
          continue;
        }
        lines.push_back(line);
      }
      line = FitText(word, width, measure);
    }
    if (!line.empty()) lines.push_back(line);
    if (stop == text.size()) break;
    start = stop + 1;
  }
  return lines;
}

} // namespace iplug::igraphics
