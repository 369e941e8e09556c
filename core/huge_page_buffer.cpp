#include "core/huge_page_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace velmora::core {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t round_up(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

std::optional<HugePageBuffer> HugePageBuffer::allocate(std::size_t size) {
  if (size > SIZE_MAX - 2 * kHugePage) return std::nullopt;
  // One huge page of slack lets the buffer start on a huge-page boundary.
  const std::size_t usable = round_up(size == 0 ? 1 : size, kHugePage);
  const std::size_t mapped = usable + kHugePage;
  void* mapping = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return std::nullopt;
  const auto start = round_up(reinterpret_cast<std::uintptr_t>(mapping), kHugePage);
  auto* data = reinterpret_cast<unsigned char*>(start);
  // Where the kernel keeps huge pages off (or has none) this fails, and the
  // buffer is plain memory.
  ::madvise(data, usable, MADV_HUGEPAGE);
  return HugePageBuffer(mapping, mapped, data, size);
}

HugePageBuffer::HugePageBuffer(HugePageBuffer&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

HugePageBuffer& HugePageBuffer::operator=(HugePageBuffer&& other) noexcept {
  if (this != &other) {
    release();
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

HugePageBuffer::~HugePageBuffer() { release(); }

void HugePageBuffer::release() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
  mapping_ = nullptr;
}

}  // namespace velmora::core
