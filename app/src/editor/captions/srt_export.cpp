/*
 * Gathers the caption overlays of a project, renders them as numbered SRT blocks and puts the text
 * on disk. save_srt checks the destination and builds the complete text before it creates
 * anything. It then writes, flushes and reads back a temporary file, and only then renames it over
 * the destination. A failure before the rename leaves the old destination alone, and
 * TemporaryFile's destructor removes the partial file.
 */
#include "editor/captions/srt_export.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>

#include "core/fd_write.h"
#include "core/unicode_text.h"
#include "core/unique_fd.h"
#include "editor/captions/caption_records.h"
#include "editor/commands/editor_errors.h"

namespace velmora::editor::captions {

namespace {

namespace fs = std::filesystem;
using Text = types::effects::Text;

bool is_caption_id(std::string_view id) { return id.starts_with("caption-en-") || id.starts_with("caption-zh-"); }

// The caption's lines, each trimmed, empty ones dropped.
std::string cue_text(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const auto line = core::unicode_text::trim_white_space(text.substr(start, end - start));
    // A blank line ends a cue in SRT, so one inside the text would cut the caption short. "Hi\n\n
    // there " becomes "Hi\nthere".
    if (!line.empty()) {
      if (!out.empty()) out += '\n';
      out += line;
    }
    start = end + 1;
  }
  return out;
}


// Rewinds the same descriptor the text was written through and compares the file's bytes with it.
// Short reads are accumulated until the end of the file or a full buffer.
bool reads_back_as(int fd, std::string_view expected) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  // One byte more than expected, so that a file that is too long shows up: with 10 bytes expected,
  // reading 11 makes the lengths differ.
  std::string back(expected.size() + 1, '\0');
  std::size_t have = 0;
  while (have < back.size()) {
    const ssize_t got = ::read(fd, back.data() + have, back.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  return have == expected.size() && std::string_view(back.data(), have) == expected;
}

std::string random_suffix() {
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  // The distribution includes its upper bound, hence the minus one. The suffix may still collide
  // with an existing name, which create handles by trying again.
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string out;
  for (int i = 0; i < 6; ++i) out += kAlphabet[pick(device)];
  return out;
}

bool destination_is_usable(const fs::path& destination) {
  if (!destination.is_absolute() || !destination.has_parent_path() || destination.filename().empty()) return false;
  if (std::ranges::any_of(destination, [](const fs::path& part) { return part == ".."; })) return false;
  std::string extension = destination.extension().native();
  // Lowercased so that ".SRT" is accepted too. The unsigned char parameter matters because
  // std::tolower is undefined for negative values other than EOF.
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  if (extension != ".srt") return false;
  struct stat st {};
  // stat follows links, so the parent may be a link to a folder. The lstat below does not, so a
  // link at the destination itself is refused, even one that leads to a regular file.
  if (::stat(destination.parent_path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (::lstat(destination.c_str(), &st) == 0) return S_ISREG(st.st_mode);
  return errno == ENOENT;
}

// A temporary file beside the destination that is removed unless renamed.
class TemporaryFile {
 public:
  static std::optional<TemporaryFile> create(const fs::path& folder) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      fs::path path = folder / (".tmp" + random_suffix());
      // O_EXCL makes the open fail if the name exists, so another file is never opened or
      // truncated. The mode is O_RDWR because reads_back_as reads through this descriptor. The
      // 0600 permissions stay with the file after the rename.
      core::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (fd) return TemporaryFile(std::move(path), std::move(fd));
      // Only a name collision is worth another attempt; other errors would not be cured by a new
      // suffix.
      if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
  }
  // The source's path is emptied explicitly, so that just one of the two objects unlinks the file.
  TemporaryFile(TemporaryFile&& other) noexcept
      : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  int fd() const { return fd_.get(); }
  bool rename_to(const fs::path& destination) {
    if (::rename(path_.c_str(), destination.c_str()) != 0) return false;
    // An empty path tells the destructor that there is nothing left to remove.
    path_.clear();
    return true;
  }

 private:
  TemporaryFile(fs::path path, core::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  fs::path path_;
  core::UniqueFd fd_;
};

}  // namespace

std::string srt_time(std::uint64_t ms) {
  // Hours are not wrapped at 24 or cut to two digits. For example, 3,723,004 ms gives
  // "01:02:03,004".
  return fmt::format("{:02}:{:02}:{:02},{:03}", ms / 3'600'000, (ms / 60'000) % 60, (ms / 1'000) % 60, ms % 1'000);
}

std::optional<std::string> srt_of(const types::VideoEditProject& project) {
  std::vector<const Text*> captions;
  std::set<std::string_view> ids;
  for (const auto& effect : project.overlays) {
    const auto* text = std::get_if<Text>(&effect.payload);
    if (!text || !is_caption_id(text->id)) continue;
    // One bad text or repeated id refuses the whole export instead of dropping that caption. The
    // set holds views into the project's own strings, which outlive it here.
    if (!valid_text(text->text) || !ids.insert(text->id).second) return std::nullopt;
    captions.push_back(text);
  }
  if (captions.empty() || captions.size() > kMaxCues) return std::nullopt;
  // Sorts pointers, so the project's overlay order is untouched.
  std::ranges::stable_sort(captions, {}, &Text::start_ms);
  std::string out;
  std::uint64_t previous_end = 0;
  std::size_t number = 0;
  for (const Text* caption : captions) {
    if (caption->start_ms < previous_end) return std::nullopt;
    previous_end = caption->end_ms;
    out += fmt::format("{}\n{} --> {}\n{}\n\n", ++number, srt_time(caption->start_ms), srt_time(caption->end_ms),
                       cue_text(caption->text));
    // Checked after each block, so the text stops growing as soon as it passes the limit.
    if (out.size() > kSrtLimitBytes) return std::nullopt;
  }
  return out;
}

namespace blocking {

std::expected<void, velmora::bridge::CommandError> save_srt(const types::VideoEditProject& project,
                                                              const fs::path& destination) {
  const auto invalid = [] { return std::unexpected(commands::invalid_editing_source()); };
  if (!destination_is_usable(destination)) return invalid();
  const auto text = srt_of(project);
  if (!text) return invalid();
  const fs::path folder = destination.parent_path();
  // Created in the destination's own folder because rename cannot move a file between filesystems.
  auto temporary = TemporaryFile::create(folder);
  // The order matters: the data is flushed and compared before the rename, so the destination's
  // name does not come to refer to content that has not been checked. The first failing step skips
  // the rest.
  if (!temporary || !core::write_all(temporary->fd(), *text) || ::fsync(temporary->fd()) != 0 ||
      !reads_back_as(temporary->fd(), *text) || !temporary->rename_to(destination))
    return invalid();
  // The file is in place; a folder that cannot be flushed changes nothing the user can act on.
  if (core::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) ::fsync(dir.get());
  return {};
}

}  // namespace blocking
}  // namespace velmora::editor::captions
