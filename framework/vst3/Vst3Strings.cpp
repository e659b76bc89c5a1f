/*
 * Converts text between C strings, UTF-8 and the fixed-size 8-bit and UTF-16 fields of the VST3
 * records. CopyToChar16 decodes UTF-8 one code point at a time through the file-local DecodeUtf8
 * and writes each as one or two UTF-16 units; ToUtf8 joins surrogate pairs and encodes each code
 * point as one to four UTF-8 bytes. Both field writers fill the rest of the field with zero.
 */
#include "Vst3Strings.h"

namespace vst3
{

void CopyToChar8(char8* field, size_t size, const char* text)
{
  // A zero-size field has no room even for the terminator, so nothing is written.
  if (size == 0) return;
  size_t i = 0;
  // The test i + 1 < size keeps the last slot for the terminator: with size 4 and "hello", 'h',
  // 'e', 'l' are copied and field[3] becomes zero.
  if (text != nullptr)
    for (; i + 1 < size && text[i] != '\0'; ++i)
      field[i] = text[i];
  for (; i < size; ++i)
    field[i] = '\0';
}

namespace
{

// Decodes one UTF-8 code point at text[i], advancing i; invalid sequences give U+FFFD and skip one byte.
char32_t DecodeUtf8(const unsigned char* text, size_t& i)
{
  const unsigned char c = text[i];
  int extra = 0;
  char32_t cp = 0;
  if (c < 0x80)
  {
    ++i;
    return c;
  }
  // The lead byte's pattern gives the number of continuation bytes, and its low bits start the
  // code point.
  if ((c & 0xE0) == 0xC0)
  {
    extra = 1;
    cp = c & 0x1F;
  }
  else if ((c & 0xF0) == 0xE0)
  {
    extra = 2;
    cp = c & 0x0F;
  }
  else if ((c & 0xF8) == 0xF0)
  {
    extra = 3;
    cp = c & 0x07;
  }
  else
  {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k)
  {
    // A terminating zero fails the continuation test, since 0x00 & 0xC0 is 0, so decoding never
    // reads past it.
    const unsigned char d = text[i + k];
    if ((d & 0xC0) != 0x80)
    {
      // Only the lead byte is consumed, so the byte that failed is decoded afresh as the next
      // character.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  i += extra + 1;
  // An overlong form decodes to a value a shorter form could hold: C0 80 gives 0 with one extra
  // byte, below 0x80, so it becomes U+FFFD.
  const bool overlong =
      (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

} // namespace

void CopyToChar16(char16* field, size_t size, const char* text)
{
  if (size == 0) return;
  size_t out = 0;
  if (text != nullptr)
  {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (bytes[i] != 0)
    {
      const char32_t cp = DecodeUtf8(bytes, i);
      if (cp >= 0x10000)
      {
        // A pair needs two units and the terminator still needs one: with size 3, out 0 writes
        // both units, but out 1 stops.
        if (out + 2 >= size) break;
        // For U+1F600, v is 0xF600, so the high unit is 0xD83D and the low unit is 0xDE00.
        const char32_t v = cp - 0x10000;
        field[out++] = static_cast<char16>(0xD800 + (v >> 10));
        field[out++] = static_cast<char16>(0xDC00 + (v & 0x3FF));
      }
      else
      {
        if (out + 1 >= size) break;
        field[out++] = static_cast<char16>(cp);
      }
    }
  }
  for (; out < size; ++out)
    field[out] = 0;
}

std::string ToUtf8(const char16* text, size_t maxUnits)
{
  std::string result;
  if (text == nullptr) return result;
  for (size_t i = 0; i < maxUnits && text[i] != 0; ++i)
  {
    char32_t cp = text[i];
    // A high surrogate is joined only when its low partner also lies within maxUnits; otherwise it
    // counts as lone.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < maxUnits && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
    {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    else if (cp >= 0xD800 && cp <= 0xDFFF)
      cp = 0xFFFD;
    if (cp < 0x80)
      result += static_cast<char>(cp);
    else if (cp < 0x800)
    {
      result += static_cast<char>(0xC0 | (cp >> 6));
      result += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
      result += static_cast<char>(0xE0 | (cp >> 12));
      result += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
      result += static_cast<char>(0xF0 | (cp >> 18));
      result += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      result += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return result;
}

} // namespace vst3
