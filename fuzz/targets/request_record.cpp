// The record request as the helper decodes it from its JSON text, then its checks against an empty listing.
#include "core/json.h"
#include "fuzz_target.h"
#include "recording/recording_request.h"

VELMORA_FUZZ_TARGET(request_record) {
  using namespace velmora::native;
  auto request = velmora::core::json::read_document<recording::RecordingRequestDTO>(velmora::fuzz::as_text(input));
  if (!request) return;
  (void)recording::validated(*request, {}, {});
}
