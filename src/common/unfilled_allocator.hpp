#pragma once
// Storage whose elements start unwritten: a large array or buffer is first written on all cores
// (a parallel fill, a parallel read), so that the first touch of its pages, costly on virtual
// machines, is shared among them.
#include <memory>
#include <new>
#include <utility>

namespace qorix {

template <class T>
struct UnfilledAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <class U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
};

}  // namespace qorix
