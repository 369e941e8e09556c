#include "core/huge_page_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace velmora::core {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t round_up(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

void* map_huge_pages(std::size_t size) {
  const std::size_t usable = round_up(size, kHugePage);
  if (usable < size || usable + kHugePage < usable) return nullptr;
  // One huge page of slack lets the range start on a huge-page boundary; the
  // slack before it and after its end goes back at once, so that the mapping
  // is exactly the usable range.
  void* mapping = ::mmap(nullptr, usable + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(mapping);
  const std::uintptr_t start = round_up(base, kHugePage);
  if (start > base) ::munmap(mapping, start - base);
  if (const std::size_t tail = base + usable + kHugePage - (start + usable); tail > 0)
    ::munmap(reinterpret_cast<void*>(start + usable), tail);
  // Where the kernel keeps huge pages off (or has none) this fails, and the
  // range is plain memory.
  ::madvise(reinterpret_cast<void*>(start), usable, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void unmap_huge_pages(void* mapping, std::size_t size) {
  if (mapping != nullptr) ::munmap(mapping, round_up(size, kHugePage));
}

std::optional<HugePageBuffer> HugePageBuffer::allocate(std::size_t size) {
  const std::size_t mapped = size == 0 ? 1 : size;
  void* data = map_huge_pages(mapped);
  if (data == nullptr) return std::nullopt;
  return HugePageBuffer(static_cast<unsigned char*>(data), mapped, size);
}

HugePageBuffer::HugePageBuffer(HugePageBuffer&& other) noexcept
    : mapped_(std::exchange(other.mapped_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

HugePageBuffer& HugePageBuffer::operator=(HugePageBuffer&& other) noexcept {
  if (this != &other) {
    release();
    mapped_ = std::exchange(other.mapped_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

HugePageBuffer::~HugePageBuffer() { release(); }

void HugePageBuffer::release() {
  unmap_huge_pages(data_, mapped_);
  data_ = nullptr;
}

}  // namespace velmora::core
