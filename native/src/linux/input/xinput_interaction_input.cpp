#include "linux/input/xinput_interaction_input.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <atomic>
#include <bitset>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/unique_fd.h"
#include "linux/xcb_reply.h"
#include "recording/interaction_event_file.h"
#include "recording/interaction_event_recorder.h"

namespace velmora::native::linux_platform {
namespace {

using recording::GlobalPoint;
using recording::InteractionMouseButton;
using recording::KeyModifiers;

// X keycodes of a PC keyboard are the evdev codes plus 8.
constexpr std::uint32_t kEvdevOffset = 8;
constexpr xcb_keysym_t kIsoLevel3Shift = 0xfe03;
constexpr xcb_keysym_t kModeSwitch = 0xff7e;

template <class T>
XcbReply<T> own(T* reply) {
  return XcbReply<T>(reply);
}

struct ConnectionDeleter {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

struct Display {
  Connection connection;
  xcb_window_t root = XCB_NONE;
};

std::optional<Display> connect_display() {
  int screen_number = 0;
  Connection c(xcb_connect(nullptr, &screen_number));
  if (!c || xcb_connection_has_error(c.get())) return std::nullopt;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) return std::nullopt;
  const xcb_window_t root = it.data->root;
  return Display{std::move(c), root};
}

struct PointerNow {
  GlobalPoint location;
  std::array<bool, 3> pressed{};
};

std::optional<PointerNow> query_pointer(xcb_connection_t* c, xcb_window_t root) {
  const auto reply = own(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
  if (!reply) return std::nullopt;
  PointerNow now;
  now.location = {static_cast<double>(reply->root_x), static_cast<double>(reply->root_y)};
  now.pressed = {(reply->mask & XCB_BUTTON_MASK_1) != 0, (reply->mask & XCB_BUTTON_MASK_3) != 0,
                 (reply->mask & XCB_BUTTON_MASK_2) != 0};
  return now;
}

// Buttons 4 to 7 are the wheel: scrolling is no click.
std::optional<InteractionMouseButton> button_of(std::uint32_t detail) {
  if (detail == 1) return InteractionMouseButton::left;
  if (detail == 3) return InteractionMouseButton::right;
  if (detail == 2 || detail >= 8) return InteractionMouseButton::other;
  return std::nullopt;
}

// Which keycodes hold which of our four modifiers.
struct ModifierKeys {
  std::bitset<256> control, option, shift, command;

  KeyModifiers of(const std::bitset<256>& held) const {
    return {(held & control).any(), (held & option).any(), (held & shift).any(), (held & command).any()};
  }
};

ModifierKeys read_modifier_keys(xcb_connection_t* c) {
  ModifierKeys keys;
  const xcb_setup_t* setup = xcb_get_setup(c);
  std::bitset<256> level3;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  if (const auto map = own(xcb_get_keyboard_mapping_reply(
          c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr))) {
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    for (int k = 0; k < count; ++k)
      for (int s = 0; s < per; ++s)
        if (syms[k * per + s] == kIsoLevel3Shift || syms[k * per + s] == kModeSwitch)
          level3.set(static_cast<std::size_t>(setup->min_keycode + k));
  }
  const auto mods = own(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
  if (!mods) return keys;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.get());
  const int per = mods->keycodes_per_modifier;
  // Rows: Shift, Lock, Control, Mod1 .. Mod5.
  std::bitset<256>* rows[8] = {&keys.shift, nullptr, &keys.control, &keys.option, nullptr, nullptr, &keys.command,
                               nullptr};
  for (int row = 0; row < 8; ++row) {
    if (rows[row] == nullptr) continue;
    for (int i = 0; i < per; ++i)
      if (const xcb_keycode_t code = codes[row * per + i]; code != 0 && !level3.test(code)) rows[row]->set(code);
  }
  return keys;
}

std::bitset<256> read_held_keys(xcb_connection_t* c) {
  std::bitset<256> held;
  if (const auto keymap = own(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr)))
    for (std::size_t i = 0; i < 256; ++i)
      if (keymap->keys[i / 8] & (1u << (i % 8))) held.set(i);
  return held;
}

bool has_xinput_2_2(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
  if (ext == nullptr || !ext->present) return false;
  const auto version =
      own(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  return version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 2));
}

class XInputInteractionInput final : public recording::InteractionInput {
 public:
  ~XInputInteractionInput() override { stop_monitor(); }

  std::optional<recording::PointerReading> pointer() override {
    std::lock_guard guard(query_lock_);
    if (!query_ && !query_failed_) {
      query_ = connect_display();
      query_failed_ = !query_;
    }
    if (!query_) return std::nullopt;
    const auto now = query_pointer(query_->connection.get(), query_->root);
    if (!now) return std::nullopt;
    return recording::PointerReading{now->location, now->pressed};
  }

  std::array<std::uint32_t, 3> press_counters() override {
    return {counters_[0].load(), counters_[1].load(), counters_[2].load()};
  }

  bool start_monitor(bool buttons, bool keys, recording::InteractionInputHandlers handlers) override {
    if (events_) return false;
    auto display = connect_display();
    if (!display || !has_xinput_2_2(display->connection.get())) return false;
    xcb_connection_t* c = display->connection.get();
    std::uint32_t bits = 0;
    if (buttons) bits |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    if (keys) bits |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
    struct {
      xcb_input_event_mask_t head;
      std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, bits};
    const auto error = own(
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, display->root, 1, &mask.head)));
    if (error) return false;
    modifiers_ = read_modifier_keys(c);
    held_ = read_held_keys(c);
    core::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) return false;
    events_ = std::move(display);
    wake_ = std::move(wake);
    handlers_ = std::move(handlers);
    opcode_ = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;
    reader_ = std::thread([this] { read_events(); });
    return true;
  }

  void stop_monitor() override {
    if (!reader_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto put = ::write(wake_.get(), &one, sizeof one);
    if (reader_.get_id() == std::this_thread::get_id())
      reader_.detach();
    else
      reader_.join();
    events_.reset();
    wake_.reset();
  }

  bool secure_input() override { return false; }

 private:
  void read_events() {
    xcb_connection_t* c = events_->connection.get();
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    for (;;) {
      while (auto* event = xcb_poll_for_event(c)) {
        handle(event);
        std::free(event);
      }
      if (xcb_connection_has_error(c)) return;
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents != 0) return;
    }
  }

  void handle(xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
      modifiers_ = read_modifier_keys(events_->connection.get());
      return;
    }
    if (type != XCB_GE_GENERIC) return;
    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (ge->extension != opcode_) return;
    if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
      const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
      const auto button = button_of(raw->detail);
      if (!button) return;
      const std::uint32_t count = ++counters_[static_cast<std::size_t>(*button)];
      std::optional<GlobalPoint> at;
      if (const auto now = query_pointer(events_->connection.get(), events_->root)) at = now->location;
      if (handlers_.button_pressed) handlers_.button_pressed(*button, at, count);
    } else if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS) {
      const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
      if (raw->detail < kEvdevOffset || raw->detail > 255) return;
      // A press of a key that was never released is the server's auto-repeat.
      const bool repeat = held_.test(raw->detail) || (raw->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0;
      const KeyModifiers modifiers = modifiers_.of(held_);
      held_.set(raw->detail);
      if (handlers_.key_pressed)
        handlers_.key_pressed(static_cast<std::uint16_t>(raw->detail - kEvdevOffset), modifiers, repeat);
    } else if (ge->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
      const auto* raw = reinterpret_cast<const xcb_input_raw_key_release_event_t*>(event);
      if (raw->detail <= 255) held_.reset(raw->detail);
    }
  }

  std::mutex query_lock_;
  std::optional<Display> query_;
  bool query_failed_ = false;
  std::array<std::atomic<std::uint32_t>, 3> counters_{};

  // Set up before the reader starts and then touched only by it.
  std::optional<Display> events_;
  core::UniqueFd wake_;
  recording::InteractionInputHandlers handlers_;
  std::uint8_t opcode_ = 0;
  ModifierKeys modifiers_;
  std::bitset<256> held_;
  std::thread reader_;
};

}  // namespace

std::unique_ptr<recording::InteractionInput> make_xinput_interaction_input() {
  return std::make_unique<XInputInteractionInput>();
}

bool xinput_monitoring_available() {
  const auto display = connect_display();
  return display && has_xinput_2_2(display->connection.get());
}

}  // namespace velmora::native::linux_platform

namespace velmora::native::recording {

InteractionRecorderParts default_interaction_recorder_parts() {
  return {linux_platform::make_xinput_interaction_input(), std::make_shared<MonotonicHostClock>(), true,
          kMostInteractionEvents, kLargestInteractionFile};
}

}  // namespace velmora::native::recording
