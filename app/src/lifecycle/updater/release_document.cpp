/*
 * Reads a release document's JSON into a Release and gives none as soon as a required member is
 * missing or a value is out of bounds. The signature is only Base64-decoded here; its format and
 * validity are left to the minisign functions.
 */
#include "lifecycle/updater/release_document.h"

#include "core/base64.h"
#include "core/json.h"
#include "lifecycle/updater/semantic_version.h"
#include "lifecycle/updater/url_parts.h"

namespace velmora::lifecycle::updater {

std::optional<Release> parse_release_document(std::string_view text) {
  auto parsed = core::json::parse_strict(text);
  if (!parsed) return std::nullopt;
  auto fields = core::json::Fields::object(*parsed, "");
  if (!fields) return std::nullopt;
  auto version = fields->required<std::string>("version");
  auto notes = fields->optional<std::string>("notes");
  auto url = fields->required<std::string>("url");
  auto size = fields->required<std::uint64_t>("size");
  auto signature = fields->required<std::string>("signature");
  if (!version || !notes || !url || !size || !signature) return std::nullopt;
  // Only the text is kept. Updater::check parses it again and uses the result without a test,
  // which holds because of this line.
  if (!parse_semantic_version(*version)) return std::nullopt;
  auto address = parse_url(*url);
  if (!address || !is_plain_https(*address)) return std::nullopt;
  if (*size < 1 || *size > kMaxArchiveBytes) return std::nullopt;
  auto decoded = core::base64::decode(*signature);
  if (!decoded || decoded->empty()) return std::nullopt;
  return Release{std::move(*version), std::move(*notes), std::move(*url), *size, std::move(*decoded)};
}

}  // namespace velmora::lifecycle::updater
