// The recognition request as the helper decodes it from its JSON text, then its checks that touch no file.
#include "core/json.h"
#include "fuzz_target.h"
#include "screenshot/recognition_source.h"

VELMORA_FUZZ_TARGET(request_recognition) {
  using namespace velmora::native;
  auto request = velmora::core::json::read_document<screenshot::ImageRecognitionRequest>(velmora::fuzz::as_text(input));
  if (!request) return;
  (void)screenshot::check_recognition_request(*request);
}
