// The radix-2 FFT that the developer tools use to look at rendered sound.
#pragma once

#include <complex>
#include <vector>

namespace vqtools
{

// Forward transform in place; the size must be a power of two.
void fft_in_place(std::vector<std::complex<double>>& a);

} // namespace vqtools
