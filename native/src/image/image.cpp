/*
 * Allocates pixel buffers, recycles them by size and does the rectangle arithmetic that tracks
 * which part of a buffer may be painted. An image owns its buffer through a deleter that also
 * carries the damage rectangle. When the image dies, the deleter hands both to the pool, or frees
 * the buffer if there is no pool. The next acquire() of that size clears just that rectangle, so
 * damage that is too small leaves old pixels visible.
 */
#include "image/image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace velmora::native::image {
namespace {

std::int32_t stride_for(std::int32_t width) { return width * 4; }

bool valid_sides(std::int32_t width, std::int32_t height) {
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
}

// The rectangle must already lie inside the buffer; limit_damage() sees to that by clipping.
void clear_rect(std::uint8_t* bytes, std::int32_t stride, const PixelRect& r) {
  if (r.empty()) return;
  for (std::int32_t y = r.y; y < r.y + r.height; ++y)
    std::memset(bytes + std::size_t(y) * std::size_t(stride) + std::size_t(r.x) * 4, 0, std::size_t(r.width) * 4);
}

}  // namespace

std::string_view message(ImageError e) {
  switch (e) {
    case ImageError::invalidSize: return "The image size is not usable.";
    case ImageError::allocationFailed: return "The image memory could not be allocated.";
  }
  return "The image could not be made.";
}

PixelRect PixelRect::united(const PixelRect& o) const {
  // Without these two tests an empty rectangle at (0, 0) would stretch the result to the origin.
  if (o.empty()) return *this;
  if (empty()) return o;
  const std::int32_t x0 = std::min(x, o.x), y0 = std::min(y, o.y);
  const std::int32_t x1 = std::max(x + width, o.x + o.width), y1 = std::max(y + height, o.y + o.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::intersected(const PixelRect& o) const {
  const std::int32_t x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  const std::int32_t x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
  // Rectangles that merely touch share no pixel: (0, 0, 10, 10) and (10, 0, 5, 5) give x0 = x1 =
  // 10, hence the empty rectangle at the origin.
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

void Image::Return::operator()(std::uint8_t* bytes) const {
  if (bytes == nullptr) return;
  // The lock keeps the pool alive during the hand-over. It fails for an image made by
  // Image::create() and for one that outlived its pool.
  if (auto p = pool.lock()) {
    p->give_back(width, height, bytes, damage);
    return;
  }
  std::free(bytes);
}

Image::Image(std::int32_t width, std::int32_t height, Bytes bytes)
    : width_(width), height_(height), stride_(stride_for(width)), bytes_(std::move(bytes)) {}

std::expected<Image, ImageError> Image::create(std::int32_t width, std::int32_t height) {
  if (!valid_sides(width, height)) return std::unexpected(ImageError::invalidSize);
  // calloc supplies the zero bytes that make the image transparent. The product is taken in size_t
  // because the largest image, 32767 rows of 131068 bytes, does not fit a signed 32-bit integer.
  auto* bytes = static_cast<std::uint8_t*>(std::calloc(std::size_t(height) * std::size_t(stride_for(width)), 1));
  if (bytes == nullptr) return std::unexpected(ImageError::allocationFailed);
  return Image(width, height, Bytes(bytes, Return{{}, width, height, {0, 0, width, height}}));
}

Bgra Image::pixel(std::int32_t x, std::int32_t y) const {
  const std::uint8_t* p = row(y) + std::size_t(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

void Image::clear() {
  // The bytes are cleared before the damage is reset, as the old rectangle says where to clear.
  // Afterwards the damage is empty, so whoever draws again must widen it with limit_damage().
  clear_rect(data(), stride_, damage());
  limit_damage({});
}

std::shared_ptr<ImagePool> ImagePool::create(std::size_t keep_per_size) {
  // The pool has to be owned by a shared_ptr, or weak_from_this() in take() would be empty and
  // buffers would never come back.
  return std::shared_ptr<ImagePool>(new ImagePool(keep_per_size));
}

ImagePool::~ImagePool() {
  for (auto& [size, list] : idle_)
    for (auto& idle : list) std::free(idle.bytes);
}

std::expected<Image, ImageError> ImagePool::acquire(std::int32_t width, std::int32_t height) {
  return take(width, height, true);
}

std::expected<Image, ImageError> ImagePool::acquire_for_overwrite(std::int32_t width, std::int32_t height) {
  return take(width, height, false);
}

std::expected<Image, ImageError> ImagePool::take(std::int32_t width, std::int32_t height, bool cleared) {
  if (!valid_sides(width, height)) return std::unexpected(ImageError::invalidSize);
  std::uint8_t* bytes = nullptr;
  PixelRect dirty;
  {
    // The lock covers the list alone. Once popped, the buffer belongs to this call, so the
    // clearing can run without holding up other threads.
    std::lock_guard lock(mutex_);
    auto it = idle_.find({width, height});
    if (it != idle_.end() && !it->second.empty()) {
      bytes = it->second.back().bytes;
      dirty = it->second.back().damage;
      it->second.pop_back();
    }
  }
  if (bytes != nullptr) {
    if (cleared) clear_rect(bytes, stride_for(width), dirty);
  } else {
    bytes = static_cast<std::uint8_t*>(std::calloc(std::size_t(height) * std::size_t(stride_for(width)), 1));
    if (bytes == nullptr) return std::unexpected(ImageError::allocationFailed);
  }
  // Damage starts as the whole image even for a cleared buffer, so a caller that never narrows it
  // costs a full clear later but leaves no stale pixels.
  return Image(width, height, Image::Bytes(bytes, Image::Return{weak_from_this(), width, height, {0, 0, width, height}}));
}

void ImagePool::give_back(std::int32_t width, std::int32_t height, std::uint8_t* bytes, const PixelRect& damage) {
  {
    std::lock_guard lock(mutex_);
    auto& list = idle_[{width, height}];
    // A full list leaves the buffer to be freed below, after the lock is released.
    if (list.size() < keep_per_size_) {
      list.push_back({bytes, damage});
      return;
    }
  }
  std::free(bytes);
}

std::size_t ImagePool::idle_count() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [size, list] : idle_) n += list.size();
  return n;
}

}  // namespace velmora::native::image
