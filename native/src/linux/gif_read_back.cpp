/*
 * Walks a GIF record by record up to its terminator and gathers the screen size, one delay per
 * image and whether it loops forever. A control block precedes the image it applies to, so its
 * delay waits in pending_delay until that image is reached. A read error or an unknown record
 * fails the whole read instead of giving a partial result.
 */
#include "linux/gif_read_back.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace velmora::native::linux_platform {
namespace {

using protocol::GifExportError;
using media_exports::GifReadBack;

struct CloseGif {
  void operator()(GifFileType* gif) const {
    int ignored;
    DGifCloseFile(gif, &ignored);
  }
};
using GifPtr = std::unique_ptr<GifFileType, CloseGif>;

// Reads one extension: a graphic control block sets the delay of the image
// that follows, a NETSCAPE2.0 block with a count of 0 loops forever.
bool read_extension(GifFileType* gif, std::int64_t& pending_delay, bool& loops_forever) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
  bool netscape = false;
  bool first = true;
  while (block != nullptr) {
    // Byte 0 is the block's length and the delay sits low byte first in bytes 2 and 3: 44 and 1
    // give 44 + 256 = 300 hundredths of a second.
    if (code == GRAPHICS_EXT_FUNC_CODE && first && block[0] >= 4) pending_delay = block[2] | (block[3] << 8);
    if (code == APPLICATION_EXT_FUNC_CODE && first)
      netscape = block[0] == 11 && std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0;
    else if (netscape && block[0] >= 3 && block[1] == 1)
      loops_forever = (block[2] | (block[3] << 8)) == 0;
    first = false;
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
  }
  return true;
}

bool skip_image(GifFileType* gif) {
  if (DGifGetImageDesc(gif) != GIF_OK) return false;
  int code_size = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &code_size, &block) != GIF_OK) return false;
  // The compressed blocks are read and dropped; a null block ends the image and leaves the file at
  // the next record.
  while (block != nullptr)
    if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
  return true;
}

}  // namespace

std::expected<GifReadBack, GifExportError> GiflibGifReader::read(const std::string& path) const {
  const auto failed = std::unexpected(GifExportError::exportFailed);
  // O_NOFOLLOW makes the open fail when the path's last component is a symbolic link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failed;
  int error = 0;
  // giflib owns the descriptor from here on, and closes it itself on failure.
  GifPtr gif(DGifOpenFileHandle(fd, &error));
  if (!gif) return failed;
  GifReadBack back;
  back.width = gif->SWidth;
  back.height = gif->SHeight;
  std::int64_t pending_delay = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return failed;
    if (record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      if (!read_extension(gif.get(), pending_delay, back.loops_forever)) return failed;
    } else if (record == IMAGE_DESC_RECORD_TYPE) {
      if (!skip_image(gif.get())) return failed;
      // A delay of -1 marks an image with no control block before it, distinct from a stated delay
      // of 0.
      back.delays_cs.push_back(pending_delay);
      pending_delay = -1;
    } else {
      return failed;
    }
  }
  return back;
}

}  // namespace velmora::native::linux_platform
