/*
 * Keeps a frame-sized copy of the root's background and paints pieces of it into recorded frames.
 * paint() subtracts what valid_ already covers, gets the rest through the probe window or a
 * published pixmap, or fills it with one flat value, and then copies the asked area from pixels_
 * into the frame. Regions are in root pixels throughout; store(), fill() and paint() subtract
 * frame_'s origin to find a byte. A change of compositing or a call of forget() empties valid_, so
 * the next paint() reads again into the same buffer.
 */
#include "linux/root_background.h"

#include <xcb/composite.h>
#include <xcb/shape.h>

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "linux/xcb_reply.h"

namespace velmora::native::linux_platform {

using recording::PixelRect;
using recording::PixelRegion;

namespace {

// What picom, compton and xcompmgr paint for a root without a published pixmap.
constexpr std::uint8_t kCompositorGrey = 0x80;
// A cache cut into more pieces than this is read again whole rather than kept.
constexpr std::size_t kMostValidPieces = 512;

// The pixels of a region are read box by box when that reads far less than
// its bounding box would (a ring round the whole screen, say).
std::vector<PixelRect> reads_for(const PixelRegion& region) {
  const auto box = recording::bounding_box(region);
  if (!box) return {};
  std::int64_t pixels = 0;
  for (const PixelRect& r : region) pixels += r.width * r.height;
  // One read of the box is chosen once the pieces cover a quarter of it. A ring 10 pixels wide
  // round 1920x1080 holds 59,600 pixels; four times that is 238,400, far under the box's
  // 2,073,600, so its strips are read one by one.
  if (pixels * 4 >= box->width * box->height) return {*box};
  return region;
}

}  // namespace

RootBackground::RootBackground(xcb_connection_t* c, xcb_window_t root, std::uint8_t depth, Atoms atoms,
                               bool input_shapes, PixelRect frame)
    : c_(c), root_(root), depth_(depth), atoms_(atoms), input_shapes_(input_shapes), frame_(frame) {}

void RootBackground::set_compositing(bool compositing) {
  // Without this test a repeated call with the same state would throw the cache away.
  if (compositing == compositing_) return;
  compositing_ = compositing;
  forget();
}

void RootBackground::forget() { valid_.clear(); }

// `x` and `y` are the root position of the first source pixel. `r` must lie inside both the source
// and the frame, as nothing is clipped here: with frame_.x at 100, an r.x of 110 lands 40 bytes
// into the row.
void RootBackground::store(const std::uint8_t* pixels, std::int64_t x, std::int64_t y, std::int64_t stride,
                           const PixelRect& r) {
  const std::int64_t frame_stride = frame_.width * 4;
  for (std::int64_t row = 0; row < r.height; ++row)
    std::memcpy(pixels_.data() + (r.y + row - frame_.y) * frame_stride + (r.x - frame_.x) * 4,
                pixels + (r.y + row - y) * stride + (r.x - x) * 4, static_cast<std::size_t>(r.width) * 4);
}

void RootBackground::fill(const PixelRegion& missing, std::uint8_t grey) {
  const std::int64_t frame_stride = frame_.width * 4;
  for (const PixelRect& r : missing)
    for (std::int64_t row = 0; row < r.height; ++row)
      std::memset(pixels_.data() + (r.y + row - frame_.y) * frame_stride + (r.x - frame_.x) * 4, grey,
                  static_cast<std::size_t>(r.width) * 4);
}

bool RootBackground::read_with_probe(const PixelRegion& missing, ShmSegment& scratch) {
  const auto box = recording::bounding_box(missing);
  if (!box) return true;
  const xcb_window_t probe = xcb_generate_id(c_);
  // The values must follow the order of the mask's bits, background pixmap before
  // override-redirect. Override-redirect keeps a window manager from taking charge of the map.
  const std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, probe, root_, static_cast<std::int16_t>(box->x),
                    static_cast<std::int16_t>(box->y), static_cast<std::uint16_t>(box->width),
                    static_cast<std::uint16_t>(box->height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
  // The entry outlives the destroy request below, because notifications about the probe are still
  // to arrive; probe_destroyed() removes it.
  probes_.insert(probe);
  // Shape rectangles count from the window's own corner, so the box's origin is taken off.
  std::vector<xcb_rectangle_t> shape;
  for (const PixelRect& r : missing)
    shape.push_back({static_cast<std::int16_t>(r.x - box->x), static_cast<std::int16_t>(r.y - box->y),
                     static_cast<std::uint16_t>(r.width), static_cast<std::uint16_t>(r.height)});
  xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, probe, 0, 0,
                       static_cast<std::uint32_t>(shape.size()), shape.data());
  // Clicks go on to whatever lies at that place.
  xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, probe, 0, 0, 0, nullptr);
  // With no sibling named, this puts the probe under the whole stack. It has to come before the
  // map, or the probe would first appear on top.
  const std::uint32_t below = XCB_STACK_MODE_BELOW;
  xcb_configure_window(c_, probe, XCB_CONFIG_WINDOW_STACK_MODE, &below);
  // The map paints the exposed background into the window's pixmap before
  // the server takes the next request.
  xcb_map_window(c_, probe);
  const xcb_pixmap_t pixmap = xcb_generate_id(c_);
  // The check waits for the server's answer, by which time the create, shape and map requests
  // queued before it have been handled too.
  XcbReply<xcb_generic_error_t> refused(xcb_request_check(c_, xcb_composite_name_window_pixmap_checked(c_, probe, pixmap)));
  bool read = !refused;
  // The pixmap begins at the box's corner, the probe having no border, so reads are shifted by the
  // box's origin.
  for (const PixelRect& r : read ? reads_for(missing) : std::vector<PixelRect>{}) {
    if (!scratch.read(pixmap, {r.x - box->x, r.y - box->y, r.width, r.height})) {
      read = false;
      break;
    }
    // A read of the whole box also brings in pixels outside the probe's shape, which hold no
    // background; the intersection keeps them out of the cache.
    for (const PixelRect& piece : recording::intersect(missing, std::span<const PixelRect>(&r, 1)))
      store(scratch.data(), r.x, r.y, r.width * 4, piece);
  }
  // A named pixmap lives on after its window and needs its own release; after a refusal the id
  // names nothing.
  if (!refused) xcb_free_pixmap(c_, pixmap);
  xcb_destroy_window(c_, probe);
  xcb_flush(c_);
  if (!read) core::log::line("screen-stream-background-unread", {{"source", "probe"}});
  return read;
}

// Tries the two properties in order and takes the first that names a usable pixmap. A read failing
// halfway may leave some pieces stored, but paint() marks `missing` valid only on success.
bool RootBackground::read_published(const PixelRegion& missing, ShmSegment& scratch) {
  for (const xcb_atom_t atom : {atoms_.root_pixmap, atoms_.setroot}) {
    if (atom == XCB_NONE) continue;
    XcbReply<xcb_get_property_reply_t> value(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, atom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    // A property of a type other than PIXMAP comes back without a value, so the length test drops
    // it as well.
    if (!value || value->format != 32 || xcb_get_property_value_length(value.get()) < 4) continue;
    const xcb_pixmap_t pixmap = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(value.get()));
    // xsetroot -solid publishes a 1x1 bitmap that only marks its colours:
    // a pixmap of another depth is no picture of the screen.
    XcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, pixmap), nullptr));
    if (!g || g->depth != depth_ || g->width == 0 || g->height == 0) continue;
    for (const PixelRect& r : missing)
      for (const recording::TilePiece& piece : recording::tile_pieces(r, g->width, g->height)) {
        if (!scratch.read(pixmap, {piece.tile_x, piece.tile_y, piece.area.width, piece.area.height})) return false;
        store(scratch.data(), piece.area.x, piece.area.y, piece.area.width * 4, piece.area);
      }
    return true;
  }
  return false;
}

void RootBackground::paint(const PixelRegion& area, recording::ScreenFrame& out, ShmSegment& scratch) {
  if (area.empty()) return;
  const std::size_t bytes = static_cast<std::size_t>(frame_.width) * static_cast<std::size_t>(frame_.height) * 4;
  if (pixels_.size() != bytes) {
    pixels_.assign(bytes, 0);
    valid_.clear();
  }
  // Clearing makes the whole of `area` missing, so it is read afresh and valid_ starts again from
  // few pieces.
  if (valid_.size() > kMostValidPieces) valid_.clear();
  const PixelRegion missing = recording::subtract(area, valid_);
  if (!missing.empty()) {
    bool read = false;
    if (compositing_) {
      read = read_published(missing, scratch);
      // Under a compositing manager the grey counts as read: it is cached like a picture until
      // forget() runs.
      if (!read) fill(missing, kCompositorGrey), read = true;
    } else {
      if (input_shapes_) {
        read = read_with_probe(missing, scratch);
        // A server that paints no probe will not paint the next one either.
        if (!read) input_shapes_ = false;
      }
      if (!read) read = read_published(missing, scratch);
    }
    // Only pixels really obtained join valid_; the black of the other branch stays out of it.
    if (read) {
      valid_ = recording::unite(std::move(valid_), missing);
    } else {
      fill(missing, 0);  // shown this once; tried again next frame
    }
  }
  // Here all of `area` in pixels_ is cached background or the black just filled. The two buffers
  // may differ in stride, so each row is placed with its own.
  const std::int64_t stride = frame_.width * 4;
  for (const PixelRect& r : area)
    for (std::int64_t row = 0; row < r.height; ++row)
      std::memcpy(out.bgrx.data() + (r.y + row - frame_.y) * out.stride + (r.x - frame_.x) * 4,
                  pixels_.data() + (r.y + row - frame_.y) * stride + (r.x - frame_.x) * 4,
                  static_cast<std::size_t>(r.width) * 4);
}

}  // namespace velmora::native::linux_platform
