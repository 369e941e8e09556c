// The inspect_edit_source request as the helper decodes it from its JSON text, then its checks.
#include "core/json.h"
#include "fuzz_target.h"
#include "video_edit/video_asset_inspection.h"

VELMORA_FUZZ_TARGET(request_inspect_edit_source) {
  using namespace velmora::native;
  auto request = velmora::core::json::read_document<video_edit::VideoAssetInspectionRequestDTO>(velmora::fuzz::as_text(input));
  if (!request) return;
  (void)request->validated();
}
