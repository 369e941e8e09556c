// The prepare_capture request as the helper decodes it from its JSON text.
#include "core/json.h"
#include "fuzz_target.h"
#include "screenshot/capture_preparation_request.h"

VELMORA_FUZZ_TARGET(request_prepare_capture) {
  using namespace velmora::native;
  auto request = velmora::core::json::read_document<screenshot::CapturePreparationRequest>(velmora::fuzz::as_text(input));
  if (!request) return;
  
}
