/*
 * Fills all 1025 entries, the closing one included, at construction.
 */
#include "lib/sine_table.h"

#include <cmath>

namespace vq
{

SineTable::SineTable()
{
  for (size_t i = 0; i <= kSize; ++i)
    table[i] = std::sin((static_cast<double>(i) * 6.283185307179586) * 0.0009765625);
}

} // namespace vq
