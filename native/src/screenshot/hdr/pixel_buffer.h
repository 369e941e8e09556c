#pragma once
// Pixel storage for HDR renders. A full-size picture is tens of megabytes and
// every step writes each of its elements, so its storage is left
// uninitialised when it grows: zeroing it first would cost as much as the
// step itself.

#include <memory>
#include <new>
#include <vector>

namespace velmora::native::screenshot::hdr {

// An allocator whose value-initialisation is default-initialisation, so that
// `resize(n)` and `vector(n)` leave arithmetic elements as they are.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::allocator_traits<std::allocator<T>>::construct(static_cast<std::allocator<T>&>(*this), p,
                                                        std::forward<Args>(args)...);
  }
};

template <class T>
using PixelBuffer = std::vector<T, UninitializedAllocator<T>>;

}  // namespace velmora::native::screenshot::hdr
