// GIF frames stored three bytes a pixel: only opaque RGB32 pictures are
// packed, and unpacking gives back the very bytes and properties.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "linux/media/av_packed_frame.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace velmora::native::linux_platform::media {
namespace {

constexpr int kWidth = 37;  // odd, so rows carry padding
constexpr int kHeight = 5;

// Builds an opaque test picture whose last pixel alone gets the given alpha, so a check that stops
// before the end of the last row would miss it.
Frame rgb32(std::uint8_t alpha_at_last) {
  Frame f(av_frame_alloc());
  f->format = AV_PIX_FMT_RGB32;
  f->width = kWidth;
  f->height = kHeight;
  // ASSERT macros can't be used in a function that returns a value, hence EXPECT.
  EXPECT_GE(av_frame_get_buffer(f.get(), 0), 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = f->data[0] + y * f->linesize[0] + x * 4;
      // Each channel follows its own formula, so swapped channels or shifted rows change the
      // bytes: pixel (1, 0) is 7, 3, 254.
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(x * 3 + y * 11);
      p[2] = static_cast<std::uint8_t>(255 - x - y);
      p[3] = 0xff;
    }
  f->data[0][(kHeight - 1) * f->linesize[0] + (kWidth - 1) * 4 + 3] = alpha_at_last;
  f->pts = 4200;
  f->sample_aspect_ratio = {1, 1};
  return f;
}

// Compares 37 * 4 = 148 bytes a row and steps by each frame's own linesize, because the padding
// after a row has no defined content and the two strides may differ.
bool same_pixels(const AVFrame* a, const AVFrame* b) {
  for (int y = 0; y < kHeight; ++y)
    if (std::memcmp(a->data[0] + y * a->linesize[0], b->data[0] + y * b->linesize[0], kWidth * 4) != 0) return false;
  return true;
}

TEST(PackedFrame, AnOpaqueFrameIsKeptInThreeBytesAPixelAndComesBackWhole) {
  Frame original = rgb32(0xff);
  // The clone is a new frame referring to the same buffers, so the original stays available for
  // the comparison after the clone is given away.
  Frame packed = packed_opaque(Frame(av_frame_clone(original.get())));
  ASSERT_TRUE(packed);
  EXPECT_TRUE(is_packed(packed.get()));
  EXPECT_EQ(packed->format, AV_PIX_FMT_BGR24);
  EXPECT_EQ(packed->pts, 4200);

  Frame back = unpacked(std::move(packed));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->format, AV_PIX_FMT_RGB32);
  EXPECT_EQ(back->pts, 4200);
  EXPECT_EQ(back->sample_aspect_ratio.num, 1);
  EXPECT_TRUE(same_pixels(back.get(), original.get()));
  // A buffer of its own: the mapping dithers into it.
  EXPECT_NE(back->data[0], original->data[0]);
}

TEST(PackedFrame, FramesThatCannotBePackedStayAsTheyWere) {
  struct Case {
    const char* what;
    Frame frame;
  };
  Frame yuv(av_frame_alloc());
  yuv->format = AV_PIX_FMT_YUV420P;
  yuv->width = kWidth;
  yuv->height = kHeight;
  ASSERT_GE(av_frame_get_buffer(yuv.get(), 0), 0);
  // The first has the right format but one alpha of 0x80; the second fails on its format.
  Case cases[] = {{"one translucent pixel", rgb32(0x80)}, {"a planar picture", std::move(yuv)}};
  for (Case& c : cases) {
    // Noted before the move, since c.frame gives up its frame below.
    const std::uint8_t* data = c.frame->data[0];
    const int format = c.frame->format;
    Frame kept = packed_opaque(std::move(c.frame));
    ASSERT_TRUE(kept) << c.what;
    // The same data pointer shows that the picture was handed back, not copied or converted.
    EXPECT_EQ(kept->data[0], data) << c.what;
    EXPECT_EQ(kept->format, format) << c.what;
    EXPECT_FALSE(is_packed(kept.get())) << c.what;
    // Unpacking a frame that was never packed must pass it through as well.
    Frame same = unpacked(std::move(kept));
    EXPECT_EQ(same->data[0], data) << c.what;
  }
}

}  // namespace
}  // namespace velmora::native::linux_platform::media
