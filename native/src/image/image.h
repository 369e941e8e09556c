#pragma once
// The CPU picture of the helper's drawing: premultiplied BGRA, 8 bits a sample,
// rows top to bottom with an explicit stride. On little-endian machines each
// pixel is the 32-bit word 0xAARRGGBB that Cairo calls CAIRO_FORMAT_ARGB32, so a
// painter draws into the bytes in place.
//
// Images may come from an ImagePool: the buffer then goes back to the pool when
// the image dies, and the pool hands it out again transparent. To keep that
// cheap, whoever fills only part of an image says so with limit_damage(); the
// pool then clears only that part.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace velmora::native::image {

enum class ImageError { invalidSize, allocationFailed };

std::string_view message(ImageError e);

// The largest side a painter accepts (Cairo's own bound).
inline constexpr std::int32_t kMaxSide = 32767;

struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  // The smallest rectangle holding both; an empty side is ignored.
  PixelRect united(const PixelRect& other) const;
  PixelRect intersected(const PixelRect& other) const;
  bool operator==(const PixelRect&) const = default;
};

// One premultiplied pixel, in memory order.
struct Bgra {
  std::uint8_t b = 0;
  std::uint8_t g = 0;
  std::uint8_t r = 0;
  std::uint8_t a = 0;
  bool operator==(const Bgra&) const = default;
};

class ImagePool;

class Image {
 public:
  // A transparent image. Sides must be 1..kMaxSide.
  static std::expected<Image, ImageError> create(std::int32_t width, std::int32_t height);

  Image(Image&&) noexcept = default;
  Image& operator=(Image&&) noexcept = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() = default;

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::int32_t stride() const { return stride_; }
  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::uint8_t* row(std::int32_t y) { return data() + std::size_t(y) * std::size_t(stride_); }
  const std::uint8_t* row(std::int32_t y) const { return data() + std::size_t(y) * std::size_t(stride_); }

  Bgra pixel(std::int32_t x, std::int32_t y) const;

  PixelRect bounds() const { return {0, 0, width_, height_}; }
  // The part that may hold non-transparent pixels; everything else is
  // transparent. The whole image unless narrowed.
  PixelRect damage() const { return bytes_.get_deleter().damage; }
  void limit_damage(const PixelRect& rect) { bytes_.get_deleter().damage = rect.intersected(bounds()); }

  // Makes the damaged part transparent again.
  void clear();

 private:
  struct Return {
    std::weak_ptr<ImagePool> pool;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Kept with the buffer so it travels with every move of the image.
    PixelRect damage;
    void operator()(std::uint8_t* bytes) const;
  };
  using Bytes = std::unique_ptr<std::uint8_t[], Return>;

  Image(std::int32_t width, std::int32_t height, Bytes bytes);

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t stride_ = 0;
  Bytes bytes_;

  friend class ImagePool;
};

// Reuses buffers of equal size, so a per-frame overlay costs no allocation.
// Thread-safe; images may outlive the pool (their buffers are then freed).
class ImagePool : public std::enable_shared_from_this<ImagePool> {
 public:
  static std::shared_ptr<ImagePool> create(std::size_t keep_per_size = 8);
  ~ImagePool();

  // A transparent image from a returned buffer of that size, or a new one.
  std::expected<Image, ImageError> acquire(std::int32_t width, std::int32_t height);
  // The same without the clearing, for a caller that sets every pixel before
  // reading any: the pixels start undefined.
  std::expected<Image, ImageError> acquire_for_overwrite(std::int32_t width, std::int32_t height);

  std::size_t idle_count() const;

 private:
  explicit ImagePool(std::size_t keep_per_size) : keep_per_size_(keep_per_size) {}
  void give_back(std::int32_t width, std::int32_t height, std::uint8_t* bytes, const PixelRect& damage);
  std::expected<Image, ImageError> take(std::int32_t width, std::int32_t height, bool cleared);

  struct Idle {
    std::uint8_t* bytes;
    PixelRect damage;
  };
  const std::size_t keep_per_size_;
  mutable std::mutex mutex_;
  std::map<std::pair<std::int32_t, std::int32_t>, std::vector<Idle>> idle_;  // guarded by mutex_

  friend class Image;
};

}  // namespace velmora::native::image
