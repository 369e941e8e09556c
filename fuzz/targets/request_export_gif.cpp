// The export_gif request as the helper decodes it from its JSON text, then its checks.
#include "core/json.h"
#include "fuzz_target.h"
#include "media_exports/gif_export_request.h"

VELMORA_FUZZ_TARGET(request_export_gif) {
  using namespace velmora::native;
  auto request = velmora::core::json::read_document<media_exports::GifExportRequestDTO>(velmora::fuzz::as_text(input));
  if (!request) return;
  (void)request->validated();
}
