// The export_edit request as the helper decodes it from its JSON text, then its checks and its project's.
#include "core/json.h"
#include "fuzz_target.h"
#include "video_edit_models/export_request.h"

VELMORA_FUZZ_TARGET(request_export_edit) {
  using namespace velmora::native;
  auto request = velmora::core::json::read_document<video_edit_models::VideoEditExportRequestDTO>(velmora::fuzz::as_text(input));
  if (!request) return;
  (void)request->validated();
}
