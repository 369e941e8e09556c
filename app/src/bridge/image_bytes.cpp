/*
 * Decodes image arguments from page JSON into owned byte buffers, with size limits checked before
 * the costly work. The array form shares one template for both buffer types, while Base64 is
 * accepted only by read_image_bytes, which read_screenshot_project_input also uses for its
 * optional source image. Failures travel back as plain text in the unexpected value.
 */
#include "bridge/image_bytes.h"

#include <array>

#include "core/base64.h"
#include "bridge/reader_messages.h"

namespace velmora::bridge {

namespace {

using core::json::Json;
using core::json::JsonError;
using core::json::JsonErrorCode;

constexpr std::string_view kTooLarge = "image payload is too large";
constexpr std::string_view kInvalidEncoding = "invalid image encoding";
// What a page is told it should have sent when the value is neither form.
constexpr std::string_view kExpectation = "bounded base64 image bytes or a legacy byte array";

std::string reader_detail(JsonErrorCode code, std::string member) { return JsonError{code, std::move(member)}.message(); }

// Reads the array form into `out`, checking the count before any element.
template <class Buffer>
std::optional<std::string> read_byte_array(const Json& value, Buffer& out) {
  if (value.size() > kMaxImageBytes) return std::string(kTooLarge);
  out.resize(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A failing element stops the loop with out resized and partly filled; the callers then return
    // the error and drop the buffer.
    auto byte = core::json::read<std::uint8_t>(value[i], core::json::path_join("", i));
    if (!byte) return byte.error().message();
    out[i] = static_cast<typename Buffer::value_type>(*byte);
  }
  return std::nullopt;
}

}  // namespace

Obtained<ImageBytes> read_image_bytes(const Json& value) {
  ImageBytes out;
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > kMaxImageBase64Chars) return std::unexpected(std::string(kTooLarge));
    // Padded Base64 fixes the decoded length, so an oversized payload is refused
    // without decoding hundreds of megabytes first.
    if (text.size() % 4 != 0) return std::unexpected(std::string(kInvalidEncoding));
    std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    // Each four characters give three bytes, less the padding: "AAAAAA==" gives 8 / 4 * 3 - 2 = 4.
    // The character limit alone is not enough, since 279,620,268 characters without padding decode
    // to 209,715,201 bytes, one over the limit.
    if (!text.empty() && text.size() / 4 * 3 - padding > kMaxImageBytes) return std::unexpected(std::string(kTooLarge));
    auto decoded = core::base64::decode(text);
    if (!decoded) return std::unexpected(std::string(kInvalidEncoding));
    if (decoded->size() > kMaxImageBytes) return std::unexpected(std::string(kTooLarge));
    out.bytes = std::move(*decoded);
    return out;
  }
  if (value.is_array()) {
    if (auto failure = read_byte_array(value, out.bytes)) return std::unexpected(std::move(*failure));
    return out;
  }
  return std::unexpected(message::invalid_type(value, kExpectation));
}

Obtained<PngByteArray> read_png_byte_array(const Json& value) {
  // A string is refused here, even valid Base64, with the reader's own not-an-array text.
  if (!value.is_array()) return std::unexpected(reader_detail(JsonErrorCode::not_an_array, ""));
  PngByteArray out;
  if (auto failure = read_byte_array(value, out.bytes)) return std::unexpected(std::move(*failure));
  return out;
}

Obtained<ScreenshotProjectInput> read_screenshot_project_input(const Json& value) {
  static constexpr std::array<std::string_view, 2> kMembers = {"projectJson", "sourceBytes"};
  auto fields = core::json::Fields::object(value, "");
  if (!fields) return std::unexpected(fields.error().message());
  // Runs before the members are read, so an undefined member is reported even when projectJson is
  // also missing.
  if (auto only = fields->only(kMembers); !only) return std::unexpected(only.error().message());
  auto project_json = fields->required<std::string>("projectJson");
  if (!project_json) return std::unexpected(project_json.error().message());
  ScreenshotProjectInput out{std::move(*project_json), std::nullopt};
  const Json* source = fields->find("sourceBytes");
  // An absent member and an explicit null both mean no source image; an empty array still yields a
  // present image of zero bytes.
  if (source != nullptr && !source->is_null()) {
    auto bytes = read_image_bytes(*source);
    // The prefix tells the page which member failed, as in "sourceBytes: image payload is too
    // large".
    if (!bytes) return std::unexpected("sourceBytes: " + bytes.error());
    out.source_bytes = std::move(*bytes);
  }
  return out;
}

}  // namespace velmora::bridge
