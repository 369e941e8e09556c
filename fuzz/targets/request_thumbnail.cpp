// The thumbnail request as the helper decodes it: any JSON object kept whole,
// then read as the request record and checked.
#include "core/json.h"
#include "fuzz_target.h"
#include "protocol/request_decoding.h"
#include "screenshot/thumbnail_request.h"

VELMORA_FUZZ_TARGET(request_thumbnail) {
  using namespace velmora::native;
  auto request = velmora::core::json::read_document<protocol::JsonObjectRequest>(velmora::fuzz::as_text(input));
  if (!request) return;
  auto dto = velmora::core::json::read<screenshot::ThumbnailRequestDTO>(request->body, "");
  if (!dto) return;
  (void)screenshot::validated(*dto);
}
