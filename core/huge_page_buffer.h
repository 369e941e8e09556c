#pragma once
// Scratch memory for a large buffer that is filled at once. Each first touch
// of a 4 KiB page is a page fault, and on a virtual machine a fault can cost
// tens of microseconds: filling a fresh megabyte that way takes longer than
// hashing it. This memory is mapped in 2 MiB-aligned transparent huge pages
// where the kernel offers them (one fault per 2 MiB), and in plain pages where
// it does not. It starts zeroed, as all fresh anonymous memory does.

#include <cstddef>
#include <optional>
#include <span>

namespace velmora::core {

// `size` bytes rounded up to whole huge pages, starting on a huge-page
// boundary; null when nothing can be mapped. Give it back with
// unmap_huge_pages and the same size.
void* map_huge_pages(std::size_t size);
void unmap_huge_pages(void* mapping, std::size_t size);

class HugePageBuffer {
 public:
  // None when the memory cannot be mapped.
  static std::optional<HugePageBuffer> allocate(std::size_t size);

  HugePageBuffer(HugePageBuffer&& other) noexcept;
  HugePageBuffer& operator=(HugePageBuffer&& other) noexcept;
  HugePageBuffer(const HugePageBuffer&) = delete;
  HugePageBuffer& operator=(const HugePageBuffer&) = delete;
  ~HugePageBuffer();

  // The `size` bytes asked for.
  std::span<unsigned char> bytes() const { return {data_, size_}; }
  unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  HugePageBuffer(unsigned char* data, std::size_t mapped, std::size_t size)
      : mapped_(mapped), data_(data), size_(size) {}
  void release();

  std::size_t mapped_ = 0;  // the size the mapping was asked for
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace velmora::core
