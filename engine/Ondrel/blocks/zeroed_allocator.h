// An allocator for long sample buffers that start silent: the memory comes zeroed from calloc and
// value-initialising an element writes nothing, so a large buffer stays untouched (the system's fresh
// zero pages, costing no resident memory) until it is first written.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace ondrel
{

template <class T> struct ZeroedAllocator
{
  static_assert(std::is_arithmetic_v<T>, "all zero bytes must be the value-initialised element");
  using value_type = T;

  ZeroedAllocator() = default;
  template <class U> ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

  // [ui-thread] Allocates.
  T* allocate(std::size_t n)
  {
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }

  // The storage is already all zero bytes, which is +0.0 for a double: nothing to write.
  template <class U> void construct(U*) noexcept {}
  template <class U, class... Args> void construct(U* p, Args&&... args)
  {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U> bool operator==(const ZeroedAllocator<U>&) const noexcept { return true; }
};

} // namespace ondrel
