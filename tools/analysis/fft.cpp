/*
 * Forward DFT by iterative radix-2 Cooley-Tukey: a bit-reversal reorder, then butterfly stages of
 * length 2, 4, up to n, where each twiddle w advances by exp(-2 pi i / len).
 */
#include "fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace vqtools
{

void fft_in_place(std::vector<std::complex<double>>& a)
{
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i)
  {
    // Increments j in reversed bit order, for example n = 8 turns j = 4 (100) into 2 (010).
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j ^= bit;
    // Swapping only when i < j exchanges each pair once.
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1)
  {
    const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len)
    {
      std::complex<double> w(1.0, 0.0);
      for (size_t k = 0; k < len / 2; ++k)
      {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

} // namespace vqtools
