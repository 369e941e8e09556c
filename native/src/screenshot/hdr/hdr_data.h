#pragma once
// What `copy-hdr` puts on the clipboard from an HDR folder rendered as HEIC:
// the HEIC unchanged, the 16-bit HDR preview unchanged, and the standard-range
// fallback as TIFF for applications that read nothing else.

#include <string>

#include "screenshot/hdr/hdr_folder.h"

namespace velmora::native::screenshot::hdr {

struct HdrData {
  std::string heic;
  std::string png;
  std::string tiff;
};

HdrResult<HdrData> hdr_data(std::string_view directory);

}  // namespace velmora::native::screenshot::hdr
