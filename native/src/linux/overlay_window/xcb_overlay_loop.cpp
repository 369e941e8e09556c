/*
 * Runs overlay windows over one X connection on a thread of its own. Each pass of the loop runs
 * posted tasks, due timers and X events in that order, flushes, then sleeps until the X socket,
 * the eventfd or the next timer wakes it. Other threads come in through post(); the window and
 * timer maps have no lock and belong to the loop thread. A window registers itself by raw pointer
 * and leaves the map in its destructor, so the loop must outlive its windows. Pictures are kept on
 * this side and sent again when the server asks for a repaint.
 */
#include "linux/overlay_window/xcb_overlay_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cassert>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/unique_fd.h"
#include "linux/xcb_reply.h"

namespace velmora::native::linux_platform {
namespace {

using recording::OverlayKey;
using recording::OverlayPoint;
using recording::OverlayWindowEvents;
using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

// X keysym values, compared in key_of() with the first symbol of the pressed key.
constexpr std::uint32_t kKeysymEscape = 0xff1b, kKeysymLeft = 0xff51, kKeysymUp = 0xff52, kKeysymRight = 0xff53,
                        kKeysymDown = 0xff54;

// A connection that xcb_connect() returned in an error state must be released this way too.
struct ConnectionDeleter {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

class XcbOverlayLoop;

// One override-redirect window, used on the loop thread. Neither the loop nor the event receiver
// is owned, and both must outlive it. Apart from the destructor and sync(), its methods only queue
// requests; the loop's flush before sleeping sends them.
class XcbOverlayWindow final : public recording::OverlayWindow {
 public:
  XcbOverlayWindow(XcbOverlayLoop& loop, xcb_window_t id, OverlayWindowEvents* events)
      : loop_(loop), id_(id), events_(events) {}
  ~XcbOverlayWindow() override;

  std::uint32_t window_number() const override { return id_; }
  void set_frame(const image::PixelRect& frame) override;
  image::PixelRect frame() const override { return frame_; }
  void show(const image::Image* picture) override;
  void raise() override;
  void take_keyboard_focus() override;
  void sync() override;

  void repaint();
  OverlayWindowEvents* events() const { return events_; }

 private:
  void apply_shape();

  XcbOverlayLoop& loop_;
  const xcb_window_t id_;
  OverlayWindowEvents* const events_;
  image::PixelRect frame_{0, 0, 1, 1};
  // The shown picture, kept for Expose: an X window has no content of its own.
  std::vector<std::uint8_t> pixels_;
  // Size of the kept picture, which may differ from frame_: set_frame() neither scales nor redraws
  // it.
  std::int32_t picture_width_ = 0;
  std::int32_t picture_height_ = 0;
  // These two remember the bounding shape last sent, so that apply_shape() can skip a repeat. The
  // size -1 matches no picture.
  bool shaped_for_empty_ = false;
  std::pair<std::int32_t, std::int32_t> shaped_size_{-1, -1};
};

class XcbOverlayLoop final : public recording::OverlayLoop {
 public:
  // The round trips below happen on the creating thread. That needs no lock, because run() starts
  // only after the last of them.
  XcbOverlayLoop(std::unique_ptr<xcb_connection_t, ConnectionDeleter> c, core::UniqueFd wake)
      : c_(std::move(c)), wake_(std::move(wake)) {
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_.get())).data;
    setup_visual();
    sharing_atom_ = atom("_VELMORA_CAPTURE_SHARING");
    // The XFixes protocol wants the client's version announced before any other XFixes request.
    XcbReply<xcb_xfixes_query_version_reply_t> xfixes(
        xcb_xfixes_query_version_reply(c_.get(), xcb_xfixes_query_version(c_.get(), 5, 0), nullptr));
    has_xfixes_ = xfixes != nullptr;
    load_keymap();
    // Selected on the root window, this reports every top-level window that is mapped or
    // restacked, which is how dispatch_events() learns that an overlay may be covered.
    const std::uint32_t root_events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_.get(), screen_->root, XCB_CW_EVENT_MASK, &root_events);
    // xcb counts the limit in units of four bytes: 65535 units are 262140 bytes.
    max_request_bytes_ = static_cast<std::size_t>(xcb_get_maximum_request_length(c_.get())) * 4;
    xcb_flush(c_.get());
    thread_ = std::thread([this] { run(); });
  }

  ~XcbOverlayLoop() override {
    // The last owner must not be a task of the loop itself: it cannot join itself.
    assert(!on_loop_thread());
    // Set before the wake, so the woken loop sees it. run() takes one more batch of tasks before
    // the join returns.
    stopping_ = true;
    wake();
    thread_.join();
  }

  bool on_loop_thread() const override { return std::this_thread::get_id() == thread_.get_id(); }

  // May be called from any thread, the loop's own included: a task posted by a running task waits
  // for the next batch, and the eventfd keeps the loop from sleeping before it.
  void post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake();
  }

  // Loop thread only. No wake is needed, because run() works out its timeout afresh before each
  // sleep. The first tick comes one interval from now.
  TimerId start_timer(std::chrono::nanoseconds interval, std::function<void()> tick) override {
    const TimerId id = ++last_timer_;
    timers_[id] = Timer{interval, Clock::now() + interval, std::move(tick)};
    return id;
  }

  // An unknown or already stopped id does nothing. A tick may stop its own timer.
  void stop_timer(TimerId id) override { timers_.erase(id); }

  // The window starts as 1x1 at the origin, mapped and raised but without a picture. The caller
  // owns it, while windows_ keeps only a pointer for finding it when events arrive.
  std::unique_ptr<recording::OverlayWindow> create_window(const recording::OverlayWindowOptions& options,
                                                          OverlayWindowEvents* events) override {
    xcb_connection_t* c = c_.get();
    const xcb_window_t id = xcb_generate_id(c);
    std::uint32_t event_mask = XCB_EVENT_MASK_EXPOSURE;
    if (!options.click_through)
      event_mask |= XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION |
                    XCB_EVENT_MASK_KEY_PRESS;
    // Values in the order of their mask bits.
    const std::uint32_t values[] = {0, 0, 1, event_mask, colormap_};
    // Override-redirect keeps the window manager from placing or decorating the window. A window
    // whose depth differs from its parent's needs a border pixel and a colormap of its own, or the
    // server refuses it. The colormap is the last value, so without its mask bit it is simply not
    // read.
    const std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                               XCB_CW_EVENT_MASK | (colormap_ != 0 ? XCB_CW_COLORMAP : 0);
    xcb_create_window(c, depth_, id, screen_->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_, mask,
                      values);
    const std::uint32_t none = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, sharing_atom_, XCB_ATOM_CARDINAL, 32, 1, &none);
    // An empty input shape lets clicks fall through to whatever lies beneath. It is set before the
    // window is mapped, so the window never catches one.
    if (options.click_through) {
      if (has_xfixes_) {
        const xcb_xfixes_region_t region = xcb_generate_id(c);
        xcb_xfixes_create_region(c, region, 0, nullptr);
        xcb_xfixes_set_window_shape_region(c, id, XCB_SHAPE_SK_INPUT, 0, 0, region);
        // The server has copied the region into the window's shape by now, so it can go at once.
        xcb_xfixes_destroy_region(c, region);
      } else {
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 0,
                             nullptr);
      }
    }
    xcb_map_window(c, id);
    auto window = std::make_unique<XcbOverlayWindow>(*this, id, events);
    // Registered before the loop gets to read the map notification; otherwise dispatch_events()
    // would take this window for a foreign one.
    windows_[id] = window.get();
    window->raise();
    xcb_flush(c);
    return window;
  }

  xcb_connection_t* connection() const { return c_.get(); }
  // setup_visual() sets the colormap only together with a 32-bit visual, so it doubles as the flag
  // for an alpha channel.
  bool argb() const { return colormap_ != 0; }
  std::uint8_t depth() const { return depth_; }
  std::size_t max_request_bytes() const { return max_request_bytes_; }
  // One graphics context serves all windows, which works because they share root and depth. It is
  // made on first use, since creating it takes a drawable, and it outlives the window it was made
  // with.
  xcb_gcontext_t gc_for(xcb_window_t window) {
    if (gc_ == 0) {
      gc_ = xcb_generate_id(c_.get());
      xcb_create_gc(c_.get(), gc_, window, 0, nullptr);
    }
    return gc_;
  }
  void forget(xcb_window_t id) { windows_.erase(id); }

 private:
  struct Timer {
    std::chrono::nanoseconds interval;
    Clock::time_point due;
    std::function<void()> tick;
  };

  // Waits for the server's reply. The 0 asks for the atom to be created when it does not exist
  // yet.
  xcb_atom_t atom(const char* name) {
    XcbReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c_.get(), xcb_intern_atom(c_.get(), 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  // A compositing manager owns _NET_WM_CM_S<screen>; only then does an alpha
  // channel show the windows beneath.
  void setup_visual() {
    // The root's depth and visual stay in place unless both a compositor and a 32-bit true-colour
    // visual are found. This is asked once, at start, and holds for every window of the loop.
    depth_ = screen_->root_depth;
    visual_ = screen_->root_visual;
    const xcb_atom_t cm = atom("_NET_WM_CM_S0");
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_.get(), xcb_get_selection_owner(c_.get(), cm), nullptr));
    if (!owner || owner->owner == XCB_NONE) return;
    for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem; xcb_depth_next(&d)) {
      if (d.data->depth != 32) continue;
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) continue;
        colormap_ = xcb_generate_id(c_.get());
        xcb_create_colormap(c_.get(), XCB_COLORMAP_ALLOC_NONE, colormap_, screen_->root, v.data->visual_id);
        depth_ = 32;
        visual_ = v.data->visual_id;
        return;
      }
    }
  }

  // Keeps the first, unshifted symbol of each keycode. The server sends keysyms_per_keycode
  // symbols for each key in a row, hence the stride. Without a reply the list stays empty and
  // every key counts as other.
  void load_keymap() {
    const xcb_setup_t* setup = xcb_get_setup(c_.get());
    min_keycode_ = setup->min_keycode;
    const std::uint8_t count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        c_.get(), xcb_get_keyboard_mapping(c_.get(), setup->min_keycode, count), nullptr));
    if (!map) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    for (int k = 0; k < count && per > 0; ++k) first_keysym_.push_back(syms[k * per]);
  }

  OverlayKey key_of(xcb_keycode_t code) const {
    // With a lowest keycode of 8, code 9 is entry 1. A code below the lowest wraps to a huge index
    // here and is turned away by the next line.
    const std::size_t i = static_cast<std::size_t>(code - min_keycode_);
    if (code < min_keycode_ || i >= first_keysym_.size()) return OverlayKey::other;
    switch (first_keysym_[i]) {
      case kKeysymEscape:
        return OverlayKey::escape;
      case kKeysymLeft:
        return OverlayKey::left;
      case kKeysymRight:
        return OverlayKey::right;
      case kKeysymUp:
        return OverlayKey::up;
      case kKeysymDown:
        return OverlayKey::down;
      default:
        return OverlayKey::other;
    }
  }

  // The eventfd adds up its writes, so several wakes before one read count as one. That is enough,
  // since run_tasks() takes the whole queue. A write that fails because the counter is full loses
  // nothing: the descriptor is readable already.
  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
  }

  void run() {
    while (!stopping_) {
      run_tasks();
      run_due_timers();
      // Comes after tasks and ticks because waiting for a reply in one of them can move events
      // into xcb's own queue, where ppoll() cannot see them.
      dispatch_events();
      // Sends what tasks, ticks and event handlers have queued; without it their requests could
      // sit in the buffer while the loop sleeps.
      xcb_flush(c_.get());
      // An xcb connection error never clears, so from here on each pass ends in this branch until
      // the loop is stopped. Timers no longer wake the thread; a due one ticks only when a wake
      // brings the loop round.
      if (xcb_connection_has_error(c_.get())) {
        core::log::line("overlay-display-lost");
        // Posted tasks still run (their waiters must return); windows are gone.
        wait_for_tasks_only();
        continue;
      }
      pollfd fds[2] = {{xcb_get_file_descriptor(c_.get()), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      timespec timeout{};
      timespec* timeout_ptr = nullptr;
      // Without timers the null timeout sleeps until a descriptor is ready. Otherwise the earliest
      // due time counts, and one already past gives zero. A wait of 1.5 s becomes 1 s and
      // 500,000,000 ns.
      if (!timers_.empty()) {
        Clock::time_point due = Clock::time_point::max();
        for (const auto& [id, t] : timers_) due = std::min(due, t.due);
        const auto wait = std::max(Clock::duration::zero(), due - Clock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        timeout = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        timeout_ptr = &timeout;
      }
      ::ppoll(fds, 2, timeout_ptr, nullptr);
      // The read sets the counter back to zero, or ppoll() would return at once from then on. It
      // comes before the next run_tasks(), so a task posted in between makes the descriptor
      // readable again.
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake_.get(), &count, sizeof count);
      }
    }
    // Tasks posted just before the stop still run, as someone may be waiting for them. What they
    // post in turn does not.
    run_tasks();
  }

  // Leaves the X socket out: a closed one stays ready for ever and would keep the thread spinning.
  void wait_for_tasks_only() {
    pollfd fd{wake_.get(), POLLIN, 0};
    ::poll(&fd, 1, -1);
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wake_.get(), &count, sizeof count);
    run_tasks();
  }

  // The queue is swapped out under the lock and run without it, so a task can call post() without
  // deadlock and other threads never wait for a task to finish.
  void run_tasks() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(tasks_);
    }
    for (auto& task : batch) task();
  }

  // The ids are collected first and looked up again one by one, because a tick may start or stop
  // timers. With a 10 ms interval, a tick due at 100 but run at 135 is next due at max(110, 135) =
  // 135: one catch-up tick on the next pass, then 145.
  void run_due_timers() {
    const Clock::time_point now = Clock::now();
    std::vector<TimerId> due;
    for (const auto& [id, t] : timers_)
      if (t.due <= now) due.push_back(id);
    for (TimerId id : due) {
      auto it = timers_.find(id);
      if (it == timers_.end()) continue;  // stopped by an earlier tick
      // A late tick does not fire again for every interval it missed.
      it->second.due = std::max(it->second.due + it->second.interval, now);
      // A copy, since a tick that stops its own timer erases the stored function while it is
      // running.
      auto tick = it->second.tick;
      tick();
    }
  }

  // Null for foreign windows and for our own once destroyed, whose events may still be on the way.
  XcbOverlayWindow* find(xcb_window_t id) const {
    const auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second;
  }

  // Goes by ascending window id, so the overlay with the highest id ends up on top of the others.
  void raise_all() {
    for (auto& [id, w] : windows_) w->raise();
  }

  void dispatch_events() {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c_.get())) {
      XcbReply<xcb_generic_event_t> event(raw);
      // The top bit only marks events another client sent with SendEvent; they are handled like
      // the server's own.
      switch (event->response_type & 0x7f) {
        case XCB_EXPOSE: {
          const auto* e = reinterpret_cast<const xcb_expose_event_t*>(raw);
          // The count tells how many Expose events of the same series still follow. repaint()
          // draws the whole picture, so only the last one needs it.
          if (e->count == 0)
            if (XcbOverlayWindow* w = find(e->window)) w->repaint();
          break;
        }
        // Root coordinates do not shift when the handler moves the window under the pointer. The
        // handler comes last, and the window is not touched after it.
        case XCB_BUTTON_PRESS: {
          const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(raw);
          if (e->detail == 1)
            if (XcbOverlayWindow* w = find(e->event)) w->events()->pointer_pressed({double(e->root_x), double(e->root_y)});
          break;
        }
        case XCB_MOTION_NOTIFY: {
          const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(raw);
          // The event mask asks for motion with any button held; this keeps the left one. After
          // the press the server sends motion to the same window even when the pointer leaves it.
          if (e->state & XCB_BUTTON_MASK_1)
            if (XcbOverlayWindow* w = find(e->event)) w->events()->pointer_dragged({double(e->root_x), double(e->root_y)});
          break;
        }
        case XCB_BUTTON_RELEASE: {
          const auto* e = reinterpret_cast<const xcb_button_release_event_t*>(raw);
          if (e->detail == 1)
            if (XcbOverlayWindow* w = find(e->event)) w->events()->pointer_released({double(e->root_x), double(e->root_y)});
          break;
        }
        case XCB_KEY_PRESS: {
          const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(raw);
          if (XcbOverlayWindow* w = find(e->event)) w->events()->key_pressed(key_of(e->detail));
          break;
        }
        case XCB_CONFIGURE_NOTIFY: {
          // Another top-level may now lie above ours. Our own windows are
          // left out, or two overlays would raise each other for ever.
          const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(raw);
          if (e->event == screen_->root && !find(e->window)) raise_all();
          break;
        }
        // Mapping a window sends no configure event, so a new top-level needs this case of its
        // own.
        case XCB_MAP_NOTIFY: {
          const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(raw);
          if (e->event == screen_->root && !find(e->window)) raise_all();
          break;
        }
        default:
          break;
      }
    }
  }

  std::unique_ptr<xcb_connection_t, ConnectionDeleter> c_;
  core::UniqueFd wake_;
  xcb_screen_t* screen_ = nullptr;
  std::uint8_t depth_ = 24;
  xcb_visualid_t visual_ = 0;
  xcb_colormap_t colormap_ = 0;
  xcb_atom_t sharing_atom_ = XCB_ATOM_NONE;
  bool has_xfixes_ = false;
  xcb_keycode_t min_keycode_ = 8;
  std::vector<xcb_keysym_t> first_keysym_;
  std::size_t max_request_bytes_ = 262144;
  xcb_gcontext_t gc_ = 0;

  // Loop thread only.
  std::map<xcb_window_t, XcbOverlayWindow*> windows_;
  std::map<TimerId, Timer> timers_;
  TimerId last_timer_ = 0;

  std::mutex mutex_;  // guards tasks_
  std::deque<std::function<void()>> tasks_;
  // Atomic because the destroying thread sets it while the loop thread reads it.
  std::atomic<bool> stopping_{false};
  std::thread thread_;  // last: started once everything above exists
};

XcbOverlayWindow::~XcbOverlayWindow() {
  assert(loop_.on_loop_thread());
  // Forgotten first, so that events still queued for this id find no window and are dropped.
  loop_.forget(id_);
  xcb_destroy_window(loop_.connection(), id_);
  xcb_flush(loop_.connection());
}

// X refuses a width or height of zero, hence the minimum of 1. Negative positions are valid left
// of or above the origin; the cast keeps their bits, and the server reads them as signed again.
void XcbOverlayWindow::set_frame(const image::PixelRect& frame) {
  frame_ = {frame.x, frame.y, std::max(1, frame.width), std::max(1, frame.height)};
  const std::uint32_t values[] = {static_cast<std::uint32_t>(frame_.x), static_cast<std::uint32_t>(frame_.y),
                                  static_cast<std::uint32_t>(frame_.width), static_cast<std::uint32_t>(frame_.height)};
  xcb_configure_window(loop_.connection(), id_,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       values);
}

// Copies the picture, so the caller may drop it afterwards. Rows are packed without gaps, four
// bytes a pixel, as repaint() sends them. Null takes the picture away but leaves the window
// mapped.
void XcbOverlayWindow::show(const image::Image* picture) {
  if (picture == nullptr) {
    pixels_.clear();
    picture_width_ = picture_height_ = 0;
  } else {
    picture_width_ = picture->width();
    picture_height_ = picture->height();
    const std::size_t row = static_cast<std::size_t>(picture_width_) * 4;
    pixels_.resize(row * static_cast<std::size_t>(picture_height_));
    for (std::int32_t y = 0; y < picture_height_; ++y)
      std::memcpy(pixels_.data() + row * static_cast<std::size_t>(y), picture->row(y), row);
  }
  // The shape goes first: the server discards drawing outside the current shape, so pixels of a
  // newly opened part would be lost.
  apply_shape();
  repaint();
}

// Without an alpha channel the transparent pixels are cut away: the window is
// the union of the runs of each row whose alpha is at least half. The shape
// of a size never changes (the bubble's and the plate's outline depend only on
// their size), so it is cut once per size.
void XcbOverlayWindow::apply_shape() {
  if (loop_.argb()) return;
  xcb_connection_t* c = loop_.connection();
  if (pixels_.empty()) {
    if (shaped_for_empty_) return;
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id_, 0, 0, 0,
                         nullptr);
    shaped_for_empty_ = true;
    // Forgets the old size, so the next picture is cut again even if it is as large as the one
    // before.
    shaped_size_ = {-1, -1};
    return;
  }
  if (shaped_size_ == std::pair{picture_width_, picture_height_}) return;
  // Each run is a rectangle one pixel high. A row with alpha 0, 200, 255, 90, 130 gives two: start
  // 1 with width 2, and start 4 with width 1.
  std::vector<xcb_rectangle_t> runs;
  const std::size_t row = static_cast<std::size_t>(picture_width_) * 4;
  for (std::int32_t y = 0; y < picture_height_; ++y) {
    const std::uint8_t* p = pixels_.data() + row * static_cast<std::size_t>(y);
    std::int32_t x = 0;
    while (x < picture_width_) {
      while (x < picture_width_ && p[x * 4 + 3] < 128) ++x;
      const std::int32_t start = x;
      while (x < picture_width_ && p[x * 4 + 3] >= 128) ++x;
      if (x > start)
        runs.push_back({static_cast<std::int16_t>(start), static_cast<std::int16_t>(y),
                        static_cast<std::uint16_t>(x - start), 1});
    }
  }
  xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id_, 0, 0,
                       static_cast<std::uint32_t>(runs.size()), runs.data());
  shaped_for_empty_ = false;
  shaped_size_ = {picture_width_, picture_height_};
}

void XcbOverlayWindow::repaint() {
  xcb_connection_t* c = loop_.connection();
  if (pixels_.empty()) {
    // Zero width and height stand for the whole window, which is filled with background pixel 0
    // and so turns fully transparent. Without alpha the empty shape already hides it.
    if (loop_.argb()) xcb_clear_area(c, 0, id_, 0, 0, 0, 0);
    return;
  }
  const std::size_t row = static_cast<std::size_t>(picture_width_) * 4;
  // The 64 bytes leave room for the request's header. With a limit of 262140 bytes a picture 1920
  // wide has rows of 7680 bytes, so 34 go into a request and 1080 rows take 32 requests. At least
  // one row is sent each time, or the loop below would never advance.
  const std::size_t rows_per_request = std::max<std::size_t>(1, (loop_.max_request_bytes() - 64) / row);
  const xcb_gcontext_t gc = loop_.gc_for(id_);
  for (std::int32_t y = 0; y < picture_height_;) {
    const auto rows = static_cast<std::int32_t>(
        std::min<std::size_t>(rows_per_request, static_cast<std::size_t>(picture_height_ - y)));
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, id_, gc, static_cast<std::uint16_t>(picture_width_),
                  static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, loop_.depth(),
                  static_cast<std::uint32_t>(row * static_cast<std::size_t>(rows)),
                  pixels_.data() + row * static_cast<std::size_t>(y));
    y += rows;
  }
}

void XcbOverlayWindow::raise() {
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(loop_.connection(), id_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

// The window manager gives an override-redirect window no focus, so it takes it itself. The server
// accepts this only for a viewable window. Should it vanish, the focus goes to its parent.
void XcbOverlayWindow::take_keyboard_focus() {
  xcb_set_input_focus(loop_.connection(), XCB_INPUT_FOCUS_PARENT, id_, XCB_CURRENT_TIME);
}

// The server handles a connection's requests in order, so once this reply is here all earlier ones
// have been carried out. The reply's content does not matter.
void XcbOverlayWindow::sync() {
  XcbReply<xcb_get_input_focus_reply_t> r(
      xcb_get_input_focus_reply(loop_.connection(), xcb_get_input_focus(loop_.connection()), nullptr));
}

}  // namespace

// The null name makes xcb read the DISPLAY variable. xcb_connect() reports failure through the
// connection's error state, not through null. The eventfd is non-blocking, so neither wake() nor a
// read with nothing to fetch can stall a thread.
protocol::NativeResult<std::shared_ptr<recording::OverlayLoop>> start_xcb_overlay_loop() {
  std::unique_ptr<xcb_connection_t, ConnectionDeleter> c(xcb_connect(nullptr, nullptr));
  core::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!c || xcb_connection_has_error(c.get()) || !wake) {
    core::log::line("overlay-display-unavailable");
    return std::unexpected(protocol::NativeFailure{protocol::NativeServiceError{
        protocol::NativeErrorCode::recordingFailed, "The screen recording could not be completed.", true}});
  }
  return std::shared_ptr<recording::OverlayLoop>(std::make_shared<XcbOverlayLoop>(std::move(c), std::move(wake)));
}

}  // namespace velmora::native::linux_platform
