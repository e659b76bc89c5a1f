/*
 * Counts heap allocations process-wide while armed: arm zeroes the shared counter and sets the
 * flag, each replaced allocation entry point calls note_allocation, which adds one only while the
 * flag is set, and disarm clears the flag and returns the total. Releases are never counted.
 * Outside sanitizer builds, malloc and its relatives are replaced and forward to glibc's internal
 * entry points. The operator new family goes to those raw routines rather than to the replaced
 * malloc, so one new counts once, not twice.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers supply their own malloc, so replacing it is switched off there and only the operator
// new family is counted.
#define VQ_HOOK_MALLOC 0
#else
#define VQ_HOOK_MALLOC 1
#endif

namespace
{

std::atomic<bool> armed{false};
// Both are shared by every thread, so an allocation on any thread counts while armed.
std::atomic<uint64_t> count{0};

void note_allocation()
{
  // Relaxed ordering is enough because only the total read after disarming matters.
  if (armed.load(std::memory_order_relaxed)) count.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

namespace vq_test
{

void arm_allocation_counter()
{
  // The count is zeroed before the flag is set, so counting never starts from a stale total.
  count.store(0);
  armed.store(true);
}

uint64_t disarm_allocation_counter()
{
  // Clearing the flag first stops further counting before the total is read.
  armed.store(false);
  return count.load();
}

bool malloc_is_hooked()
{
  return VQ_HOOK_MALLOC != 0;
}

} // namespace vq_test

#if VQ_HOOK_MALLOC
// glibc's own entry points, so that the replacements below can forward without recursing.
extern "C"
{
  void* __libc_malloc(size_t);
  void* __libc_calloc(size_t, size_t);
  void* __libc_realloc(void*, size_t);
  void* __libc_memalign(size_t, size_t);
  void __libc_free(void*);

  // Each replacement counts once, then forwards to the matching glibc routine rather than to
  // another replaced function.
  void* malloc(size_t size)
  {
    note_allocation();
    return __libc_malloc(size);
  }
  void* calloc(size_t n, size_t size)
  {
    note_allocation();
    return __libc_calloc(n, size);
  }
  void* realloc(void* p, size_t size)
  {
    note_allocation();
    return __libc_realloc(p, size);
  }
  // Both aligned_alloc and memalign forward to __libc_memalign.
  void* aligned_alloc(size_t alignment, size_t size)
  {
    note_allocation();
    return __libc_memalign(alignment, size);
  }
  void* memalign(size_t alignment, size_t size)
  {
    note_allocation();
    return __libc_memalign(alignment, size);
  }
  int posix_memalign(void** out, size_t alignment, size_t size)
  {
    note_allocation();
    void* p = __libc_memalign(alignment, size);
    if (!p) return 12; // ENOMEM
    *out = p;
    return 0;
  }
  void free(void* p)
  {
    // Releasing memory is forwarded without being counted.
    __libc_free(p);
  }
}
#define VQ_RAW_ALLOC(size) __libc_malloc(size)
#define VQ_RAW_ALIGNED(alignment, size) __libc_memalign(alignment, size)
#define VQ_RAW_FREE(p) __libc_free(p)
#else
#define VQ_RAW_ALLOC(size) std::malloc(size)
// The size is rounded up to a multiple of the alignment, as std::aligned_alloc may require: 40
// bytes at alignment 32 become (40 + 31) / 32 * 32 = 64.
#define VQ_RAW_ALIGNED(alignment, size)                                                                      \
  std::aligned_alloc(alignment, ((size) + (alignment)-1) / (alignment) * (alignment))
#define VQ_RAW_FREE(p) std::free(p)
#endif

namespace
{

void* counted_new(size_t size)
{
  note_allocation();
  // A zero-byte request is raised to one byte, so a zero-size new still gets its own non-null
  // block.
  void* p = VQ_RAW_ALLOC(size ? size : 1);
  // Failure throws at once; no new-handler is consulted.
  if (!p) throw std::bad_alloc();
  return p;
}

void* counted_aligned_new(size_t size, std::align_val_t alignment)
{
  note_allocation();
  void* p = VQ_RAW_ALIGNED(static_cast<size_t>(alignment), size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

} // namespace

void* operator new(size_t size)
{
  return counted_new(size);
}
void* operator new[](size_t size)
{
  return counted_new(size);
}
// The nothrow forms count the same way but return null on failure instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
  note_allocation();
  return VQ_RAW_ALLOC(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
  note_allocation();
  return VQ_RAW_ALLOC(size ? size : 1);
}
void* operator new(size_t size, std::align_val_t alignment)
{
  return counted_aligned_new(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment)
{
  return counted_aligned_new(size, alignment);
}

// Every delete form, sized or aligned, ends in the same raw free, because each block came from the
// raw plain or aligned routine above.
void operator delete(void* p) noexcept
{
  VQ_RAW_FREE(p);
}
void operator delete[](void* p) noexcept
{
  VQ_RAW_FREE(p);
}
void operator delete(void* p, size_t) noexcept
{
  VQ_RAW_FREE(p);
}
void operator delete[](void* p, size_t) noexcept
{
  VQ_RAW_FREE(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
  VQ_RAW_FREE(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
  VQ_RAW_FREE(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
  VQ_RAW_FREE(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
  VQ_RAW_FREE(p);
}
