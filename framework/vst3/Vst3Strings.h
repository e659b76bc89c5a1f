// Text helpers for the VST3 records: fixed-size 8-bit and UTF-16 fields, filled with zero padding.
#pragma once

#include "Vst3Types.h"

#include <string>

namespace vst3
{

// [any-thread] Copies `text` into an 8-bit field of `size` bytes, truncated, zero-padded, always terminated.
void CopyToChar8(char8* field, size_t size, const char* text);

// [any-thread] Converts UTF-8 `text` to UTF-16 into a field of `size` units, truncated (never in the middle
// of a surrogate pair), zero-padded, always terminated. Malformed bytes become U+FFFD.
void CopyToChar16(char16* field, size_t size, const char* text);

// [any-thread] UTF-16 text (terminated, or at most `maxUnits` long) as UTF-8. Lone surrogates become U+FFFD.
std::string ToUtf8(const char16* text, size_t maxUnits = 128);

} // namespace vst3
