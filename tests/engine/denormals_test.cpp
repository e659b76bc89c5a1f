// The flush scope: subnormals vanish inside it, the caller's control state comes back after it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lib/denormals.h"

#if VQ_HAS_MXCSR
namespace
{

// Through a volatile so that the product is computed at run time under the current MXCSR.
// The control bits of MXCSR; the low six bits are sticky exception flags that arithmetic sets.
unsigned control()
{
  return _mm_getcsr() & ~0x3Fu;
}

double product(double a, double b)
{
  volatile double x = a;
  volatile double y = b;
  return x * y;
}

} // namespace

TEST(DenormalsFlushScope, FlushesInsideAndRestoresTheCallersState)
{
  const double tiny = std::numeric_limits<double>::min(); // smallest normal
  const double sub = std::numeric_limits<double>::denorm_min();
  const unsigned before = control();
  ASSERT_EQ(before & (vq::DenormalsFlushScope::kFlushToZero | vq::DenormalsFlushScope::kDenormalsAreZero),
            0u);
  ASSERT_EQ(std::fpclassify(product(tiny, 0.5)), FP_SUBNORMAL);

  {
    vq::DenormalsFlushScope scope;
    EXPECT_EQ(product(tiny, 0.5), 0.0) << "subnormal result flushed";
    EXPECT_EQ(product(sub, 1e300), 0.0) << "subnormal input read as zero";
    EXPECT_EQ(product(tiny, 2.0), tiny * 2.0) << "normal results unchanged";
    {
      vq::DenormalsFlushScope nested;
    }
    EXPECT_EQ(product(tiny, 0.5), 0.0) << "a nested scope restores the outer one's state";
  }
  EXPECT_EQ(control(), before);
  EXPECT_EQ(std::fpclassify(product(tiny, 0.5)), FP_SUBNORMAL);

  // A caller that already flushes keeps flushing after the scope.
  _mm_setcsr(before | vq::DenormalsFlushScope::kFlushToZero);
  {
    vq::DenormalsFlushScope scope;
  }
  EXPECT_EQ(control(), before | vq::DenormalsFlushScope::kFlushToZero);
  _mm_setcsr(before);
}
#endif
