// The capture_worker request as the helper decodes it from its JSON text (one line of the capture worker), then its checks and its command line.
#include "core/json.h"
#include "fuzz_target.h"
#include "cli/capture_worker.h"

VELMORA_FUZZ_TARGET(request_capture_worker) {
  using namespace velmora::native;
  auto request = velmora::core::json::read_document<cli::CaptureWorkerRequest>(velmora::fuzz::as_text(input));
  if (!request) return;
  (void)request->validate();
}
