// A gif file as copy, share and thumbnail read it: the header, image 0 as
// stored and as shown, and the row-by-row re-encoding of a copy. The input is
// sniffed like any file; the corpus holds gif files.
#include "fuzz_target.h"
#include "platform/image_codec.h"

VELMORA_FUZZ_TARGET(image_gif) {
  using namespace velmora::native;
  const std::string_view bytes = velmora::fuzz::as_text(input);
  (void)platform::read_image_info(bytes);
  (void)platform::decode_first_image(bytes, platform::Orientation::as_stored);
  (void)platform::decode_first_image(bytes, platform::Orientation::applied);
  (void)platform::reencode_first_image_as_png(bytes, 1);
}
