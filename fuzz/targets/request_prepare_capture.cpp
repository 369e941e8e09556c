// The prepare-capture request as the helper decodes it from its JSON text. Its
// check opens the folder it names, so decoding is all there is.
#include "core/json.h"
#include "fuzz_target.h"
#include "screenshot/capture_preparation_request.h"

VELMORA_FUZZ_TARGET(request_prepare_capture) {
  (void)velmora::core::json::read_document<velmora::native::screenshot::CapturePreparationRequest>(
      velmora::fuzz::as_text(input));
}
