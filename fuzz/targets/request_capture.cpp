// The capture request as the helper decodes it from its JSON text. Its checks
// compare it with a fresh listing of the screen, so decoding is all there is.
#include "core/json.h"
#include "fuzz_target.h"
#include "models/capture_request.h"

VELMORA_FUZZ_TARGET(request_capture) {
  (void)velmora::core::json::read_document<velmora::native::models::NativeCaptureRequest>(velmora::fuzz::as_text(input));
}
