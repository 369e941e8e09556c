#pragma once
// Pixel storage for HDR renders. A full-size picture is tens of megabytes and
// every step writes each of its elements, so its storage is left
// uninitialised when it grows: zeroing it first would cost as much as the
// step itself. Large buffers are mapped in transparent huge pages: on a
// virtual machine each first touch of a 4 KiB page is a fault costing
// microseconds, and a 1080p render touches over a hundred megabytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/huge_page_buffer.h"

namespace velmora::native::screenshot::hdr {

// Below this the heap serves a buffer: a mapping of its own would cost more
// than the few faults it saves.
inline constexpr std::size_t kHugePageThreshold = std::size_t{1} << 20;

// An allocator whose value-initialisation is default-initialisation, so that
// `resize(n)` and `vector(n)` leave arithmetic elements as they are, and whose
// large blocks are huge-page mappings.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugePageThreshold) return std::allocator<T>::allocate(n);
    void* p = core::map_huge_pages(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugePageThreshold)
      std::allocator<T>::deallocate(p, n);
    else
      core::unmap_huge_pages(p, bytes);
  }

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

// A file's bytes, read or encoded: a 1080p file is megabytes too.
using FileBytes = std::basic_string<char, std::char_traits<char>, UninitializedAllocator<char>>;

}  // namespace velmora::native::screenshot::hdr
