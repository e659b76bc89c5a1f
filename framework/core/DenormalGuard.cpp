/*
 * Saves MXCSR and sets its flush-to-zero and denormals-are-zero bits in the constructor, then
 * writes the saved value back in the destructor. Without SSE, both do nothing.
 */
#include "DenormalGuard.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define VQ_HAVE_MXCSR 1
#endif

namespace iplug
{

namespace
{
// MXCSR bits: flush-to-zero (15) and denormals-are-zero (6).
constexpr unsigned int kFlushToZero = 0x8000;
constexpr unsigned int kDenormalsAreZero = 0x0040;
} // namespace

ScopedDenormalFlush::ScopedDenormalFlush()
{
#ifdef VQ_HAVE_MXCSR
  mSaved = _mm_getcsr();
  _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero);
#endif
}

ScopedDenormalFlush::~ScopedDenormalFlush()
{
#ifdef VQ_HAVE_MXCSR
  _mm_setcsr(mSaved);
#endif
}

} // namespace iplug
