#pragma once
// Words and small records the screenshot edit project shares with the settings
// document (window frame, background kind and spacing, image format, colour
// space) and with the capture tools (content edges). They live here until their
// owners adopt them; each is written as its word and read with word_reader's
// rules.

#include <string_view>

#include "core/json.h"

namespace velmora::history::project_vocabulary {

enum class WindowFrame { none, light, dark };
enum class BackgroundKind { original, transparent, solid, gradient, blur };
enum class BackgroundSpacing { none, small, medium, large };
enum class ImageFormat { png, jpeg };
enum class ColorSpace { srgb, display_p3 };
enum class EdgeAxis { vertical, horizontal };

template <class E>
struct Words;
template <>
struct Words<WindowFrame> {
  static constexpr std::string_view list[] = {"none", "light", "dark"};
};
template <>
struct Words<BackgroundKind> {
  static constexpr std::string_view list[] = {"original", "transparent", "solid", "gradient", "blur"};
};
template <>
struct Words<BackgroundSpacing> {
  static constexpr std::string_view list[] = {"none", "small", "medium", "large"};
};
template <>
struct Words<ImageFormat> {
  static constexpr std::string_view list[] = {"png", "jpeg"};
};
template <>
struct Words<ColorSpace> {
  static constexpr std::string_view list[] = {"srgb", "display-p3"};
};
template <>
struct Words<EdgeAxis> {
  static constexpr std::string_view list[] = {"vertical", "horizontal"};
};

template <class E>
std::string_view word(E value) {
  return Words<E>::list[static_cast<std::size_t>(value)];
}

template <class E>
core::json::Result<E> read_word(const core::json::Json& value, std::string_view path);

// One content edge of a captured window, relative to the captured image.
struct ContentEdge {
  EdgeAxis axis = EdgeAxis::vertical;
  double position = 0;
  double start = 0;
  double end = 0;

  // An object (members by name, other keys skipped) or an array of the four
  // members in order.
  static core::json::Result<ContentEdge> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const ContentEdge&) const = default;
};

}  // namespace velmora::history::project_vocabulary
