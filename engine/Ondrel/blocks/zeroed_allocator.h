// An allocator for long sample buffers that start silent: the memory comes zeroed from the system and
// value-initialising an element writes nothing, so a buffer stays untouched (fresh zero pages, costing
// no resident memory) until it is first written.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__unix__) && !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>
#define VQ_ZEROED_PAGES 1
#else
#define VQ_ZEROED_PAGES 0
#endif

namespace ondrel
{

template <class T> struct ZeroedAllocator
{
  static_assert(std::is_arithmetic_v<T>, "all zero bytes must be the value-initialised element");
  using value_type = T;

  // Buffers this large get pages of their own: calloc may hand out memory the heap used before and
  // then has to write zeros over it. (Under the address sanitizer calloc is kept, so that reads past
  // a buffer's end are still caught.)
  static constexpr std::size_t kOwnPagesFrom = 64 * 1024;

  ZeroedAllocator() = default;
  template <class U> ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

  // [ui-thread] Allocates.
  T* allocate(std::size_t n)
  {
#if VQ_ZEROED_PAGES
    if (n * sizeof(T) >= kOwnPagesFrom)
    {
      void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      return static_cast<T*>(p);
    }
#endif
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }

  void deallocate(T* p, std::size_t n) noexcept
  {
#if VQ_ZEROED_PAGES
    if (n * sizeof(T) >= kOwnPagesFrom)
    {
      munmap(p, n * sizeof(T));
      return;
    }
#endif
    (void)n;
    std::free(p);
  }

  // The storage is already all zero bytes, which is +0.0 for a double: nothing to write.
  template <class U> void construct(U*) noexcept {}
  template <class U, class... Args> void construct(U* p, Args&&... args)
  {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U> bool operator==(const ZeroedAllocator<U>&) const noexcept
  {
    return true;
  }
};

} // namespace ondrel
