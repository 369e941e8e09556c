#pragma once
// Exports a recording as an animated GIF.

#include "cli/native_failure.h"
#include "cli/request_decoding.h"

namespace velmora::native::media_exports {

// Its members and checks arrive with this service.
using GifExportRequest = cli::JsonObjectRequest;

class GifExporter {
 public:
  virtual ~GifExporter() = default;
  // Checks the request, then exports: the NativeExportPayload.
  virtual cli::NativeResult<core::json::Json> export_gif(const GifExportRequest& request) const = 0;
};

class UnavailableGifExporter final : public GifExporter {
 public:
  cli::NativeResult<core::json::Json> export_gif(const GifExportRequest&) const override {
    return cli::unavailable<core::json::Json>();
  }
};

}  // namespace velmora::native::media_exports
