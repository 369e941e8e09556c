// A tiff file as copy, share and thumbnail read it: the header, image 0 as
// stored and as shown, and the row-by-row re-encoding of a copy. The input is
// sniffed like any file; the corpus holds tiff files.
#include "fuzz_target.h"
#include "linux/image_codec.h"

VELMORA_FUZZ_TARGET(image_tiff) {
  using namespace velmora::native::linux_platform;
  const std::string_view bytes = velmora::fuzz::as_text(input);
  (void)read_image_info(bytes);
  (void)decode_first_image(bytes, Orientation::as_stored);
  (void)decode_first_image(bytes, Orientation::applied);
  (void)reencode_first_image_as_png(bytes, 1);
}
