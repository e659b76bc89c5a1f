// Flush-to-zero and denormals-are-zero for the length of a scope, restoring the caller's state afterwards.
#pragma once

namespace iplug
{

// [audio-thread] Sets FTZ and DAZ on construction and restores the previous floating-point control state on
// destruction. A no-op on targets without SSE control registers.
class ScopedDenormalFlush
{
public:
  ScopedDenormalFlush();
  ~ScopedDenormalFlush();
  ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
  ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

private:
  unsigned int mSaved = 0;
};

} // namespace iplug
