// The capture request as the helper decodes it from its JSON text.
#include "core/json.h"
#include "fuzz_target.h"
#include "models/capture_request.h"

VELMORA_FUZZ_TARGET(request_capture) {
  using namespace velmora::native;
  auto request = velmora::core::json::read_document<models::NativeCaptureRequest>(velmora::fuzz::as_text(input));
  if (!request) return;
  
}
