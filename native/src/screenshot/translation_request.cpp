/*
 * Turns a length-prefixed frame on a file descriptor into a checked translation request, or a
 * refusal. The reader takes the four header bytes, bounds the length, reads the body and passes it
 * to the decoder, which parses the JSON and then applies the request rules. Each failure becomes
 * an UnexpectedError whose detail names the stage that refused. No state is kept between calls.
 */
#include "screenshot/translation_request.h"

#include <algorithm>
#include <array>

#include "core/try.h"
#include "core/unicode_text.h"
#include "protocol/fd_io.h"

namespace velmora::native::screenshot {
namespace {

// Tags are compared whole and case-sensitively, so "zh" and "EN" are both unsupported.
constexpr std::array<std::string_view, 5> kSupportedLanguages = {"zh-Hans", "en", "ja", "fr", "es"};

bool supported(std::string_view tag) {
  return std::find(kSupportedLanguages.begin(), kSupportedLanguages.end(), tag) != kSupportedLanguages.end();
}

std::unexpected<protocol::NativeFailure> refused(std::string detail) {
  return std::unexpected(protocol::NativeFailure{protocol::UnexpectedError{std::move(detail)}});
}

// Reads exactly `size` bytes, asking each time only for what is still missing.
bool read_exactly(int fd, char* out, std::size_t size) {
  std::size_t have = 0;
  while (have < size) {
    ssize_t n = protocol::read_some(fd, out + have, size - have);
    // Zero and negative results both end the read as a failure; bytes already placed in `out` do
    // not count as a short success.
    if (n <= 0) return false;
    have += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

core::json::Result<TranslationRequest> TranslationRequest::from_json(const core::json::Json& value,
                                                                     std::string_view path) {
  auto f = VELMORA_TRY(core::json::Fields::object(value, path));
  TranslationRequest r;
  r.schema_version = VELMORA_TRY(f.required<std::int64_t>("schemaVersion"));
  r.text = VELMORA_TRY(f.required<std::string>("text"));
  r.source_language = VELMORA_TRY(f.required<std::string>("sourceLanguage"));
  r.target_language = VELMORA_TRY(f.required<std::string>("targetLanguage"));
  return r;
}

bool validate_translation_request(const TranslationRequest& request) {
  // size() counts UTF-8 bytes, not characters. "auto" is accepted as a source only, since a target
  // must be a concrete language.
  return request.schema_version == 1 && !core::unicode_text::is_blank(request.text) && request.text.size() <= kMaxTranslationTextBytes &&
         (request.source_language == "auto" || supported(request.source_language)) &&
         supported(request.target_language);
}

protocol::NativeResult<TranslationRequest> decode_translation_request(std::string_view body) {
  auto request = core::json::read_document<TranslationRequest>(body);
  if (!request) return refused("translation request is not JSON");
  if (!validate_translation_request(*request)) return refused("translation request refused");
  return std::move(*request);
}

protocol::NativeResult<TranslationRequest> read_translation_request(int fd) {
  unsigned char header[4];
  if (!read_exactly(fd, reinterpret_cast<char*>(header), sizeof header)) return refused("translation frame ended early");
  // Each byte is widened before its shift, so a high first byte cannot overflow a signed int.
  // Bytes 0, 0, 1, 2 give 258.
  const std::uint32_t length = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                               (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
  // Checked before the body is allocated, so a header cannot demand more than the frame limit.
  if (length == 0 || length > kMaxTranslationFrameBytes) return refused("translation frame length refused");
  std::string body(length, '\0');
  if (!read_exactly(fd, body.data(), body.size())) return refused("translation frame ended early");
  return decode_translation_request(body);
}

}  // namespace velmora::native::screenshot
