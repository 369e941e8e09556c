// The recover_recording request as the helper decodes it from its JSON text, then its checks.
#include "core/json.h"
#include "fuzz_target.h"
#include "recording/recording_recovery_request.h"

VELMORA_FUZZ_TARGET(request_recover_recording) {
  using namespace velmora::native;
  auto request = velmora::core::json::read_document<recording::RecordingRecoveryRequestDTO>(velmora::fuzz::as_text(input));
  if (!request) return;
  (void)request->validated();
}
