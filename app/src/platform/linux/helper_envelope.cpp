/*
 * Checks a reply's envelope and keeps a faulty one, which is an error, apart from a valid one
 * without a payload, which is an empty optional.
 */
#include "platform/linux/helper_envelope.h"

namespace velmora::platform::linux {

std::expected<std::optional<core::json::Json>, recording::RecordingProviderError> envelope_data(std::string_view bytes) {
  using core::json::Fields;
  auto fail = std::unexpected(recording::RecordingProviderError::protocol);
  auto parsed = core::json::parse_strict(bytes);
  if (!parsed) return fail;
  auto fields = Fields::object(*parsed, "");
  if (!fields) return fail;
  auto version = fields->required<std::uint32_t>("schemaVersion");
  auto ok = fields->required<bool>("ok");
  if (!version || *version != 1 || !ok || !*ok) return fail;
  const core::json::Json* data = fields->find("data");
  // `"data":null` and no `data` give the same result, which `envelope_payload` then refuses.
  if (data == nullptr || data->is_null()) return std::nullopt;
  return *data;
}

}  // namespace velmora::platform::linux
