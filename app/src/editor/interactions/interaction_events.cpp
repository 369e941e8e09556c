/*
 * Turns a recording's event lines into typed events in a single pass that stops at the first
 * fault. `load_interaction_events` pins the path, reads the file whole under a byte limit, cuts it
 * at its last newline and sends each line through `parse_line`, which checks shape only. Time
 * order and ranges come after that: the loader compares timestamps, and `settle` checks keys or
 * positions and rewrites the position in place. `to_json` writes the member names and words that
 * `parse_line` accepts, so a new kind or member has to be added to both.
 */
#include "editor/interactions/interaction_events.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/try.h"
#include "core/unique_fd.h"

namespace velmora::editor::interactions {

namespace {

using core::json::Json;
using Error = InteractionEventError;
using Line = std::expected<VideoInteractionEvent, Error>;

constexpr std::string_view kCaptureTopLeft = "captureTopLeft";
constexpr std::array<std::string_view, 4> kModifiers = {"Shift", "Option", "Control", "Command"};
constexpr std::array<std::string_view, 15> kNavigationKeys = {
    "Up",     "Tab",   "End",    "Home",   "Left",    "Down",      "Space",         "Enter",
    "Right",  "Return", "Delete", "Escape", "Page Up", "Page Down", "Forward Delete",
};
constexpr std::string_view kPunctuation = "',-./;=[\\]`";

// "F" and a number from 1 to 20. `from_chars` takes no plus sign, so one is removed first: "F+5"
// and "F05" both pass as 5. "F21" fails the range, "F300" overflows the 8-bit value and is an
// error, and "F5x" fails because the parse stops before the end.
bool is_function_key(std::string_view key) {
  if (key.size() < 2 || key.front() != 'F') return false;
  std::string_view number = key.substr(1);
  if (number.front() == '+') number.remove_prefix(1);
  if (number.empty()) return false;
  std::uint8_t value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  return error == std::errc{} && end == number.data() + number.size() && value >= 1 && value <= 20;
}

bool position_is_valid(double x, double y) {
  return std::isfinite(x) && std::isfinite(y) && x >= 0 && x <= 1 && y >= 0 && y <= 1;
}

// An optional enumeration member with one accepted word: absent/null is false.
std::expected<bool, Error> single_word(const core::json::Fields& fields, std::string_view key, std::string_view word) {
  auto text = fields.optional<std::string>(key);
  if (!text) return std::unexpected(Error::invalid);
  if (!*text) return false;
  // Another word is an error rather than false: a position in an unknown coordinate space would
  // otherwise be flipped as if it had a bottom-left origin.
  if (**text != word) return std::unexpected(Error::invalid);
  return true;
}

template <class T>
std::expected<T, Error> member(const core::json::Fields& fields, std::string_view key) {
  auto value = fields.required<T>(key);
  if (!value) return std::unexpected(Error::invalid);
  return std::move(*value);
}

// Checks members and their types only. An empty key list or an x of 7 gets through here and is
// refused later by `settle`.
Line parse_line(std::string_view text) {
  auto value = core::json::parse_strict(text);
  if (!value) return std::unexpected(Error::invalid);
  auto fields = core::json::Fields::object(*value, "");
  if (!fields) return std::unexpected(Error::invalid);
  const std::string kind = VELMORA_TRY(member<std::string>(*fields, "kind"));
  const std::uint64_t at = VELMORA_TRY(member<std::uint64_t>(*fields, "timestampMs"));
  if (kind == "shortcut") {
    const Json* keys = fields->find("keys");
    if (keys == nullptr || !keys->is_array()) return std::unexpected(Error::invalid);
    ShortcutEvent event{at, {}};
    for (const auto& key : *keys) {
      if (!key.is_string()) return std::unexpected(Error::invalid);
      event.keys.push_back(key.get<std::string>());
    }
    return event;
  }
  // Shortcuts have returned by now, so whatever is left must carry a position. An unknown kind is
  // refused at the end, or already here if it has no x or y; the error is the same.
  const double x = VELMORA_TRY(member<double>(*fields, "x"));
  const double y = VELMORA_TRY(member<double>(*fields, "y"));
  const bool top_left = VELMORA_TRY(single_word(*fields, "coordinateSpace", kCaptureTopLeft));
  if (kind == "cursor") {
    const bool in_source = VELMORA_TRY(single_word(*fields, "cursorRendering", "source"));
    return CursorEvent{at, x, y, top_left, in_source};
  }
  if (kind == "click") {
    const std::string button = VELMORA_TRY(member<std::string>(*fields, "button"));
    InteractionMouseButton which = InteractionMouseButton::left;
    if (button == "right") which = InteractionMouseButton::right;
    else if (button == "other") which = InteractionMouseButton::other;
    else if (button != "left") return std::unexpected(Error::invalid);
    return ClickEvent{at, x, y, which, top_left};
  }
  return std::unexpected(Error::invalid);
}

std::uint64_t timestamp_of(const VideoInteractionEvent& event) {
  return std::visit([](const auto& e) { return e.timestamp_ms; }, event);
}

// Checks a pointer position and turns a bottom-left origin into a top-left one.
template <class E>
bool settle_position(E& event) {
  // The range is checked before the flip. Both ends are allowed, so 1 - y stays within 0 to 1:
  // 0.25 becomes 0.75, and 0 becomes 1.
  if (!position_is_valid(event.x, event.y)) return false;
  if (!event.capture_top_left) {
    event.y = 1 - event.y;
    // Setting the flag keeps a second call from flipping the position back, and makes `to_json`
    // name the coordinate space.
    event.capture_top_left = true;
  }
  return true;
}

// The last line relies on the variant having just three alternatives; with a fourth, `std::get`
// would throw for it.
bool settle(VideoInteractionEvent& event) {
  if (auto* shortcut = std::get_if<ShortcutEvent>(&event)) return shortcut_keys_are_valid(shortcut->keys);
  if (auto* cursor = std::get_if<CursorEvent>(&event)) return settle_position(*cursor);
  return settle_position(std::get<ClickEvent>(event));
}

// `lstat` looks at the entry itself, so a link is refused as not regular. `O_NOFOLLOW` repeats
// that at the open, in case the entry was replaced by a link in between; this shows as `ELOOP` and
// gives the same `invalid`. Only a file absent at the probe counts as `missing`.
std::expected<std::string, Error> read_event_file(const std::filesystem::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return std::unexpected(errno == ENOENT ? Error::missing : Error::input_output);
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kEventFileLimitBytes)
    return std::unexpected(Error::invalid);
  core::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::unexpected(errno == ELOOP ? Error::invalid : Error::input_output);
  std::string bytes;
  char buffer[65'536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    // A signal interrupted the read before any byte arrived; nothing is lost by trying again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(Error::input_output);
    if (got == 0) break;
    // A file that grew past the limit since the probe is refused, not truncated.
    if (bytes.size() + static_cast<std::size_t>(got) > kEventFileLimitBytes) return std::unexpected(Error::invalid);
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace

commands::CommandError map_interaction_event_error(InteractionEventError error) {
  using velmora::bridge::PublicErrorCode;
  if (error == InteractionEventError::missing)
    return {PublicErrorCode::edit_project_invalid, "Interaction event data is unavailable.", true};
  return {PublicErrorCode::edit_project_invalid, "Interaction event data is invalid or could not be read.", true};
}

bool is_navigation_or_function(std::string_view key) {
  return std::ranges::find(kNavigationKeys, key) != kNavigationKeys.end() || is_function_key(key);
}

// At most four different modifiers in any order, then the key. A navigation or function key may
// stand alone or with Shift, but a character needs a modifier other than Shift: {"Tab"} and
// {"Shift", "Command", "A"} pass, {"A"} and {"Shift", "A"} do not.
bool shortcut_keys_are_valid(const std::vector<std::string>& keys) {
  if (keys.empty() || keys.size() > 5) return false;
  const std::string& last = keys.back();
  const bool navigation = is_navigation_or_function(last);
  // One byte exactly, so lower-case letters and characters that take several UTF-8 bytes are
  // refused.
  const bool character = last.size() == 1 && ((last[0] >= 'A' && last[0] <= 'Z') || (last[0] >= '0' && last[0] <= '9') ||
                                              kPunctuation.find(last[0]) != std::string_view::npos);
  if (!navigation && !character) return false;
  bool command_like = false;
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    if (std::ranges::find(kModifiers, keys[i]) == kModifiers.end()) return false;
    // Looks for the same modifier among the earlier keys only: in {"Command", "Command", "C"} the
    // second one finds the first at index 0.
    if (std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i), keys[i]) != keys.begin() + static_cast<std::ptrdiff_t>(i))
      return false;
    command_like = command_like || keys[i] != "Shift";
  }
  return navigation || command_like;
}

namespace blocking {

std::expected<std::vector<VideoInteractionEvent>, InteractionEventError> load_interaction_events(
    const std::filesystem::path& file, const std::filesystem::path& session_folder, std::uint64_t recorded_duration_ms) {
  // Compares the paths as written, component by component; another spelling of the same file is
  // refused.
  if (file != session_folder / "interaction-events.jsonl") return std::unexpected(Error::invalid);
  const std::string bytes = VELMORA_TRY(read_event_file(file));
  // Everything after the last newline is dropped: "a\nb\nc" leaves "a\nb\n". Without a newline
  // nothing is left, and the result is an empty list, not an error.
  const std::size_t used = bytes.rfind('\n') == std::string::npos ? 0 : bytes.rfind('\n') + 1;
  // The sum stops at the largest value instead of wrapping round to a tiny limit. A recording of
  // 10,000 ms accepts events up to 11,500.
  const std::uint64_t limit = recorded_duration_ms > std::numeric_limits<std::uint64_t>::max() - kTimeSlackMs
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : recorded_duration_ms + kTimeSlackMs;

  std::vector<VideoInteractionEvent> events;
  std::uint64_t previous = 0;
  const std::string_view text(bytes.data(), used);
  for (std::size_t start = 0; start < text.size();) {
    // Always finds a newline, because the text was cut right after one.
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    // Both limits are checked before parsing. Empty lines do not count, and the line length leaves
    // out the newline.
    if (line.size() > kLineLimitBytes || events.size() >= kEventLimit) return std::unexpected(Error::invalid);
    auto event = VELMORA_TRY(parse_line(line));
    const std::uint64_t at = timestamp_of(event);
    // Equal timestamps are allowed, only a step back is refused. `settle` also changes the event,
    // so it must run before the event is stored.
    if (at < previous || at > limit || !settle(event)) return std::unexpected(Error::invalid);
    previous = at;
    events.push_back(std::move(event));
  }
  return events;
}

}  // namespace blocking

Json to_json(const std::vector<VideoInteractionEvent>& events) {
  Json out = Json::array();
  for (const auto& event : events) {
    Json item = Json::object();
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, ShortcutEvent>) {
            item["kind"] = "shortcut";
            item["timestampMs"] = e.timestamp_ms;
            item["keys"] = e.keys;
          } else {
            item["kind"] = std::is_same_v<E, CursorEvent> ? "cursor" : "click";
            item["timestampMs"] = e.timestamp_ms;
            item["x"] = e.x;
            item["y"] = e.y;
            if constexpr (std::is_same_v<E, ClickEvent>) {
              // Indexed by the enumerator's value, so the words must keep the order of
              // `InteractionMouseButton`.
              constexpr std::array<std::string_view, 3> kButtons = {"left", "right", "other"};
              item["button"] = kButtons[static_cast<std::size_t>(e.button)];
            }
            // Loaded events always have this flag set by `settle_position`. False flags are left
            // out of the object, which `single_word` reads as false.
            if (e.capture_top_left) item["coordinateSpace"] = kCaptureTopLeft;
            if constexpr (std::is_same_v<E, CursorEvent>) {
              if (e.rendered_in_source) item["cursorRendering"] = "source";
            }
          }
        },
        event);
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace velmora::editor::interactions
