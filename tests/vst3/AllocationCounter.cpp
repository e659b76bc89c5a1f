#include "AllocationCounter.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VQ_COUNT_ALLOCATIONS 0
#else
#define VQ_COUNT_ALLOCATIONS 1
#endif

#if VQ_COUNT_ALLOCATIONS
// glibc's own allocator entry points: the replacements below count and forward to them. Defining malloc in
// the program replaces it for every library loaded into the process, the plug-in module included.
extern "C"
{
  void* __libc_malloc(size_t size);
  void* __libc_calloc(size_t n, size_t size);
  void* __libc_realloc(void* p, size_t size);
  void* __libc_memalign(size_t alignment, size_t size);
  void __libc_free(void* p);
}

namespace
{
thread_local bool tCounting = false;
thread_local long tCount = 0;

inline void Count()
{
  if (tCounting) ++tCount;
}
} // namespace

extern "C"
{
  void* malloc(size_t size)
  {
    Count();
    return __libc_malloc(size);
  }
  void* calloc(size_t n, size_t size)
  {
    Count();
    return __libc_calloc(n, size);
  }
  void* realloc(void* p, size_t size)
  {
    Count();
    return __libc_realloc(p, size);
  }
  void free(void* p)
  {
    __libc_free(p);
  }
  void* memalign(size_t alignment, size_t size)
  {
    Count();
    return __libc_memalign(alignment, size);
  }
  void* aligned_alloc(size_t alignment, size_t size)
  {
    Count();
    return __libc_memalign(alignment, size);
  }
  int posix_memalign(void** out, size_t alignment, size_t size)
  {
    Count();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return 12; // ENOMEM
    *out = p;
    return 0;
  }
}
#endif

namespace vqtest
{

bool AllocationCountingAvailable()
{
  return VQ_COUNT_ALLOCATIONS != 0;
}

void BeginCountingAllocations()
{
#if VQ_COUNT_ALLOCATIONS
  tCount = 0;
  tCounting = true;
#endif
}

long EndCountingAllocations()
{
#if VQ_COUNT_ALLOCATIONS
  tCounting = false;
  return tCount;
#else
  return -1;
#endif
}

} // namespace vqtest
