#pragma once
// Pixel storage for HDR renders. A full-size picture is tens of megabytes and
// every step writes each of its elements, so its storage is left
// uninitialised when it grows: zeroing it first would cost as much as the
// step itself. Large buffers are mapped in transparent huge pages: on a
// virtual machine each first touch of a 4 KiB page is a fault costing
// microseconds, and a 1080p render touches over a hundred megabytes.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora::native::screenshot::hdr {

namespace huge_pages {

inline constexpr std::size_t kPage = std::size_t{2} << 20;
// Below this the heap serves a buffer: a mapping of its own would cost more
// than the few faults it saves.
inline constexpr std::size_t kThreshold = std::size_t{1} << 20;

inline std::size_t mapped_size(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

// `bytes` rounded up to whole huge pages, starting on a huge-page boundary;
// nullptr when nothing can be mapped.
inline void* map(std::size_t bytes) {
  const std::size_t usable = mapped_size(bytes);
  if (usable < bytes || usable + kPage < usable) return nullptr;
  void* mapping = ::mmap(nullptr, usable + kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  // The slack before the boundary and after the end goes back at once, so
  // that the mapping is exactly the usable range and unmaps as such.
  const auto base = reinterpret_cast<std::uintptr_t>(mapping);
  const std::uintptr_t start = (base + kPage - 1) / kPage * kPage;
  if (start > base) ::munmap(mapping, start - base);
  if (const std::size_t tail = base + usable + kPage - (start + usable); tail > 0)
    ::munmap(reinterpret_cast<void*>(start + usable), tail);
  // Where the kernel keeps huge pages off this fails and the pages are plain.
  ::madvise(reinterpret_cast<void*>(start), usable, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

inline void unmap(void* p, std::size_t bytes) { ::munmap(p, mapped_size(bytes)); }

}  // namespace huge_pages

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
    if (bytes < huge_pages::kThreshold) return std::allocator<T>::allocate(n);
    void* p = huge_pages::map(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < huge_pages::kThreshold)
      std::allocator<T>::deallocate(p, n);
    else
      huge_pages::unmap(p, bytes);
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
