// Flush-to-zero and denormals-are-zero for the span of a scope, so decaying tails cost no more than
// silence; the caller's floating-point control state is restored when the scope ends.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define VQ_HAS_MXCSR 1
#else
#define VQ_HAS_MXCSR 0
#endif

namespace vq
{

// [audio-thread] Wrap the body of each block in one of these. Only subnormal values are affected,
// so results above the subnormal range are bit for bit the same.
class DenormalsFlushScope
{
public:
#if VQ_HAS_MXCSR
  static constexpr unsigned kFlushToZero = 0x8000;      // FTZ: subnormal results become zero
  static constexpr unsigned kDenormalsAreZero = 0x0040; // DAZ: subnormal inputs read as zero

  DenormalsFlushScope() : saved_(_mm_getcsr())
  {
    _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
  }
  ~DenormalsFlushScope()
  {
    _mm_setcsr(saved_);
  }
#else
  DenormalsFlushScope() = default;
#endif

  DenormalsFlushScope(const DenormalsFlushScope&) = delete;
  DenormalsFlushScope& operator=(const DenormalsFlushScope&) = delete;

private:
#if VQ_HAS_MXCSR
  unsigned saved_;
#endif
};

} // namespace vq
