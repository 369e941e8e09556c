// The MP4 box reader behind a narration cache hit, on a file of the input.
#include "fuzz_target.h"
#include "media/mp4_movie_summary.h"
#include "scratch_file.h"

VELMORA_FUZZ_TARGET(mp4_summary) {
  const auto file = velmora::fuzz::scratch_folder() / "movie.mp4";
  velmora::fuzz::rewrite(file, velmora::fuzz::as_text(input));
  (void)velmora::native::media::blocking::read_mp4_movie_summary(file.string());
}
