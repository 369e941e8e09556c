// The pointer of a Wayland recording without a desktop: a PipeWire buffer's
// cursor metadata read, placed in the recorded area, drawn into the frames
// and written to the interaction events. The portal's side is proven on the
// Wayland test bed by the end-to-end recording test.
#include "linux/stream_pointer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "linux/portal_screencast.h"
#include "linux/pipewire_headers.h"
#include "recording/interaction_event_file.h"
#include "recording/interaction_event_recorder.h"
#include "support/fake_interaction_input.h"

namespace velmora::native::linux_platform {
namespace {

using recording::GlobalPoint;
using screenshot::PixelRect;

// A buffer as a portal in the metadata cursor mode fills it: the cursor
// record, then (when `picture` has a size) a bitmap record and its pixels,
// in one meta block of `room` bytes.
struct CursorBuffer {
  std::vector<std::uint8_t> bytes;
  spa_meta meta{};
  spa_data data{};
  spa_buffer buffer{};

  struct Picture {
    std::uint32_t format = SPA_VIDEO_FORMAT_RGBA;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // width * 4 a row
  };

  CursorBuffer(std::uint32_t id, std::int32_t x, std::int32_t y, std::int32_t hot_x, std::int32_t hot_y,
               const std::optional<Picture>& picture, std::size_t room = 4096, std::uint32_t bitmap_offset = 0) {
    bytes.assign(room, 0);
    spa_meta_cursor cursor{};
    cursor.id = id;
    cursor.position = {x, y};
    cursor.hotspot = {hot_x, hot_y};
    if (picture) {
      cursor.bitmap_offset = bitmap_offset ? bitmap_offset : static_cast<std::uint32_t>(sizeof cursor);
      spa_meta_bitmap bitmap{};
      bitmap.format = picture->format;
      bitmap.size = {picture->width, picture->height};
      bitmap.stride = static_cast<std::int32_t>(picture->width * 4 + 8);  // rows padded
      bitmap.offset = sizeof bitmap;
      if (cursor.bitmap_offset + sizeof bitmap <= room) {
        std::memcpy(bytes.data() + cursor.bitmap_offset, &bitmap, sizeof bitmap);
        for (std::uint32_t row = 0; row < picture->height; ++row) {
          const std::size_t at = cursor.bitmap_offset + bitmap.offset + row * static_cast<std::size_t>(bitmap.stride);
          if (at + picture->width * 4 <= room)
            std::memcpy(bytes.data() + at, picture->pixels.data() + row * picture->width * 4, picture->width * 4);
        }
      }
    }
    std::memcpy(bytes.data(), &cursor, sizeof cursor);
  }
  // Pointed at this object's own parts when read, so that a copy reads its own bytes.
  const spa_buffer& get() {
    meta = {SPA_META_Cursor, static_cast<std::uint32_t>(bytes.size()), bytes.data()};
    buffer = {1, 1, &meta, &data};
    return buffer;
  }
};

CursorBuffer::Picture two_by_one(std::uint32_t format) {
  // Opaque red, then a half-covering premultiplied blue, in the format's order.
  const bool rgb = format == SPA_VIDEO_FORMAT_RGBA;
  return {format, 2, 1, rgb ? std::vector<std::uint8_t>{0xff, 0, 0, 0xff, 0, 0, 0x80, 0x80}
                            : std::vector<std::uint8_t>{0, 0, 0xff, 0xff, 0x80, 0, 0, 0x80}};
}

TEST(StreamCursor, ThePortalsMetadataModeIsAskedOnlyWhenPositionsAreWantedAndOffered) {
  constexpr std::uint32_t kHidden = 1, kEmbedded = 2, kMetadata = 4;
  struct Case {
    const char* name;
    std::uint32_t available;
    bool positions, show;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"GNOME or KDE, positions wanted, pointer shown", kHidden | kEmbedded | kMetadata, true, true, kMetadata},
      {"GNOME or KDE, positions wanted, pointer styled later", kHidden | kEmbedded | kMetadata, true, false, kMetadata},
      {"GNOME or KDE, no positions wanted: the video as before", kHidden | kEmbedded | kMetadata, false, true, kEmbedded},
      {"xdg-desktop-portal-wlr, positions wanted", kHidden | kEmbedded, true, true, kEmbedded},
      {"xdg-desktop-portal-wlr, pointer hidden", kHidden | kEmbedded, true, false, kHidden},
      {"a portal that does not say", 0, true, true, kEmbedded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(screencast_cursor_mode(c.available, c.positions, c.show), c.expected);
  }
}

TEST(StreamCursor, ABuffersCursorMetadataGivesThePointerAndItsPicture) {
  const std::vector<std::uint8_t> as_bgra = {0, 0, 0xff, 0xff, 0x80, 0, 0, 0x80};
  struct Case {
    const char* name;
    CursorBuffer buffer;
    bool on_stream;
    std::int32_t x, y;
    std::optional<std::vector<std::uint8_t>> picture;  // B, G, R, A; empty for a hidden pointer
  };
  Case cases[] = {
      {"an RGBA picture", CursorBuffer(7, 640, 360, 1, 0, two_by_one(SPA_VIDEO_FORMAT_RGBA)), true, 640, 360, as_bgra},
      {"a BGRA picture", CursorBuffer(7, 12, 34, 1, 0, two_by_one(SPA_VIDEO_FORMAT_BGRA)), true, 12, 34, as_bgra},
      {"a move without a new picture", CursorBuffer(7, 5, 6, 0, 0, std::nullopt), true, 5, 6, std::nullopt},
      {"an empty picture hides the pointer",
       CursorBuffer(7, 5, 6, 0, 0, CursorBuffer::Picture{SPA_VIDEO_FORMAT_RGBA, 0, 0, {}}), true, 5, 6,
       std::vector<std::uint8_t>{}},
      {"id 0: no pointer on this stream", CursorBuffer(0, 5, 6, 0, 0, std::nullopt), false, 0, 0, std::nullopt},
      // A producer's broken offsets are not read past the meta block.
      {"a bitmap record past the block", CursorBuffer(7, 5, 6, 0, 0, two_by_one(SPA_VIDEO_FORMAT_RGBA), 64, 60), true,
       5, 6, std::nullopt},
      {"pixels past the block", CursorBuffer(7, 5, 6, 0, 0, CursorBuffer::Picture{SPA_VIDEO_FORMAT_RGBA, 64, 64,
                                                                                  std::vector<std::uint8_t>(64 * 64 * 4)}),
       true, 5, 6, std::nullopt},
      {"a format no compositor sends", CursorBuffer(7, 5, 6, 0, 0, two_by_one(SPA_VIDEO_FORMAT_I420)), true, 5, 6,
       std::nullopt},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cursor = read_stream_cursor(c.buffer.get());
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->on_stream, c.on_stream);
    if (!c.on_stream) continue;
    EXPECT_EQ(cursor->x, c.x);
    EXPECT_EQ(cursor->y, c.y);
    ASSERT_EQ(cursor->picture.has_value(), c.picture.has_value());
    if (!c.picture) continue;
    EXPECT_EQ(cursor->picture->bgra, *c.picture);
    if (!c.picture->empty()) {
      EXPECT_EQ(cursor->picture->width, 2);
      EXPECT_EQ(cursor->picture->hotspot_x, 1);
    }
  }

  spa_data plane{};
  spa_buffer plain{0, 1, nullptr, &plane};
  EXPECT_FALSE(read_stream_cursor(plain).has_value()) << "a stream outside the metadata mode says nothing";
}

TEST(StreamCursor, PositionsAreInPointsOfTheRecordedArea) {
  struct Case {
    const char* name;
    StreamCursor cursor;
    PixelRect area;
    double scale;
    std::optional<GlobalPoint> expected;
  };
  const Case cases[] = {
      {"the whole monitor", {true, 640, 360, {}}, {0, 0, 1920, 1080}, 1, GlobalPoint{640, 360}},
      {"a region's crop", {true, 640, 360, {}}, {600, 300, 400, 300}, 1, GlobalPoint{40, 60}},
      {"a region on an output at scale 2", {true, 1280, 720, {}}, {1200, 600, 800, 600}, 2, GlobalPoint{40, 60}},
      {"left of the region", {true, 10, 360, {}}, {600, 300, 400, 300}, 1, GlobalPoint{-590, 60}},
      {"off the stream", {false, 640, 360, {}}, {0, 0, 1920, 1080}, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cursor_in_area(c.cursor, c.area, c.scale), c.expected);
  }
}

// The producer fixes the metadata's size and PipeWire keeps the meta only
// where that size lies in the range the reader asked; outside it the stream
// runs with no cursor metadata at all (GNOME's 384 pixels a side once did).
TEST(StreamCursor, TheMetaParameterTakesTheSizeEachDesktopOffers) {
  struct Case {
    const char* producer;
    std::int32_t side;
    bool kept;
  };
  for (const Case& c : {Case{"GNOME (mutter)", 384, true}, Case{"KDE (KWin)", 256, true}, Case{"a small pointer", 64, true},
                        Case{"beyond the largest picture read", 2048, false}}) {
    SCOPED_TRACE(c.producer);
    std::uint8_t ours_room[256];
    spa_pod_builder ours_builder = SPA_POD_BUILDER_INIT(ours_room, sizeof ours_room);
    const spa_pod* ours = stream_cursor_meta_param(ours_builder);
    ASSERT_NE(ours, nullptr);
    std::uint8_t offer_room[256];
    spa_pod_builder offer_builder = SPA_POD_BUILDER_INIT(offer_room, sizeof offer_room);
    auto* offer = static_cast<spa_pod*>(spa_pod_builder_add_object(
        &offer_builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
        SPA_PARAM_META_size, SPA_POD_Int(stream_cursor_meta_size(c.side))));
    std::uint8_t result_room[256];
    spa_pod_builder result_builder = SPA_POD_BUILDER_INIT(result_room, sizeof result_room);
    spa_pod* agreed = nullptr;
    const int filtered = spa_pod_filter(&result_builder, &agreed, offer, ours);
    EXPECT_EQ(filtered >= 0, c.kept) << filtered;
    if (filtered < 0 || !c.kept) continue;
    // The value agreed, whether the filter left it plain or as a choice of one.
    const auto value = [&](std::uint32_t key) -> const spa_pod* {
      const spa_pod_prop* prop = spa_pod_find_prop(agreed, nullptr, key);
      if (prop == nullptr) return nullptr;
      std::uint32_t count = 0, choice = 0;
      return spa_pod_get_values(&prop->value, &count, &choice);
    };
    std::uint32_t type = 0;
    std::int32_t size = 0;
    ASSERT_EQ(spa_pod_get_id(value(SPA_PARAM_META_type), &type), 0);
    ASSERT_EQ(spa_pod_get_int(value(SPA_PARAM_META_size), &size), 0);
    EXPECT_EQ(type, SPA_META_Cursor);
    EXPECT_EQ(size, stream_cursor_meta_size(c.side));
  }
}

TEST(StreamCursor, ThePictureIsDrawnAtItsHotSpotOverTheFrameAndClipped) {
  StreamCursorPicture picture{2, 1, 1, 0, {0, 0, 0xff, 0xff, 0x80, 0, 0, 0x80}};
  recording::ScreenFrame frame{3, 2, 12, std::vector<std::uint8_t>(24, 0x40)};
  // Hot spot at stream (11, 21) in an area from (10, 20): the picture's
  // pixels land on frame (0, 1) and (1, 1).
  draw_stream_cursor(picture, 11, 21, {10, 20, 3, 2}, frame);
  const auto px = [&](int x, int y) {
    const std::uint8_t* at = frame.bgrx.data() + y * frame.stride + x * 4;
    return std::vector<int>{at[0], at[1], at[2]};
  };
  EXPECT_EQ(px(0, 1), (std::vector<int>{0, 0, 0xff}));
  EXPECT_EQ(px(1, 1), (std::vector<int>{0x80 + 0x20, 0x20, 0x20}));  // half blue over 0x40 grey
  EXPECT_EQ(px(2, 1), (std::vector<int>{0x40, 0x40, 0x40}));
  EXPECT_EQ(px(0, 0), (std::vector<int>{0x40, 0x40, 0x40}));
  // Half out of the frame on every side: only what overlaps is drawn.
  for (const auto& [x, y] : {std::pair{10, 20}, {13, 21}, {11, 19}, {12, 22}}) draw_stream_cursor(picture, x, y, {10, 20, 3, 2}, frame);
  EXPECT_EQ(frame.bgrx.size(), 24u);
}

TEST(StreamCursor, TheRecorderWritesTheStreamsPointerInTheCaptureAreasFractions) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("velmora-stream-pointer-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  auto pointer = std::make_shared<StreamPointer>();
  // A 400 x 300 region at (600, 300) of a monitor whose top-left is (1920, 0)
  // in the global space, on an output at scale 2.
  const image::RectF capture{2520, 300, 400, 300};
  const PixelRect area{1200, 600, 800, 600};
  auto clock = std::make_shared<testing::ManualClock>();
  auto recorder = recording::InteractionEventRecorder::create(
      {folder.string(), capture, true, true, false, false, nullptr, nullptr},
      {make_stream_pointer_input(pointer, capture), clock, false, recording::kMostInteractionEvents,
       recording::kLargestInteractionFile});
  ASSERT_TRUE(recorder.has_value());
  ASSERT_TRUE((*recorder)->start_observing().has_value()) << "clicks asked for, none to be had: no failure";
  (*recorder)->start_segment(0, clock->now_ns.load());
  pointer->set(cursor_in_area({true, 1600, 900, {}}, area, 2));  // the region's middle
  clock->advance_ms(33);
  (*recorder)->tick();
  pointer->set(cursor_in_area({false, 0, 0, {}}, area, 2));  // over another monitor
  clock->advance_ms(600);
  (*recorder)->tick();
  pointer->set(cursor_in_area({true, 1200, 600, {}}, area, 2));  // the region's top-left
  clock->advance_ms(33);
  (*recorder)->tick();
  ASSERT_TRUE((*recorder)->finish().has_value());
  const auto events =
      recording::blocking::load_interaction_events((folder / recording::InteractionEventFile::kFileName).string());
  fs::remove_all(folder);
  ASSERT_TRUE(events.has_value());
  using recording::InteractionCursorEvent;
  const auto cursor = [](std::int64_t t, double x, double y) {
    return recording::InteractionEventDTO{
        InteractionCursorEvent{t, x, y, recording::InteractionCoordinateSpace::captureTopLeft, std::nullopt}};
  };
  EXPECT_EQ(*events, (std::vector{cursor(33, 0.5, 0.5), cursor(666, 0, 0)}));
}

}  // namespace
}  // namespace velmora::native::linux_platform
