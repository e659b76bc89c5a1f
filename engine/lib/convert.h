// How the engine turns a plain parameter value into an enumeration or an on/off state. Every
// enumeration and every saturating float-to-integer conversion in the engine goes through here.
#pragma once

#include <cstdint>
#include <limits>

namespace vq
{

// Truncation toward zero with defined results where a plain cast is undefined: NaN and negative
// values give 0, values at or above 2^64 give the largest value.
constexpr uint64_t saturating_u64(double v)
{
  if (!(v >= 0.0)) return 0;
  if (v >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(v);
}

// Strictly above one half, so 0.5 and NaN both mean off.
constexpr bool is_on(double v)
{
  return v > 0.5;
}

} // namespace vq
