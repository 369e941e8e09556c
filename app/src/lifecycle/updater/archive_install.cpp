/*
 * Replaces the install folder with the content of an archive, and later deletes the folder that
 * was replaced. install_archive checks ownership, makes a staging folder beside the install root,
 * lets Unpacker fill and check it, then exchanges the two names in one step. Up to that step a
 * guard deletes the staging folder on every return; after it the same name holds the old tree,
 * which remove_old_trees finds by its prefix. Every file must be written and synced before the
 * exchange, since the new tree goes live at that moment.
 */
#include "lifecycle/updater/archive_install.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/log.h"
#include "core/unique_fd.h"
#include "lifecycle/updater/install_ownership.h"
#include "lifecycle/updater/tree_removal.h"

namespace velmora::lifecycle::updater::blocking {

namespace fs = std::filesystem;

namespace {

// Frees the reader only; the descriptor it reads from stays open and belongs to the caller.
struct ArchiveFree {
  void operator()(struct archive* a) const { archive_read_free(a); }
};

// Reads errno, so call it straight after the failing system call, before anything else can
// overwrite the value.
std::unexpected<InstallError> fail(InstallError error, std::string_view event) {
  core::log::line(event, {{"errno", std::to_string(errno)}});
  return std::unexpected(error);
}

// "a/./b/" -> {"a", "b"}; none for an absolute path, a ".." step or nothing at all.
std::optional<std::vector<std::string>> components(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The loop runs while start <= size so that a trailing slash ends cleanly: in "a/b/" the last
  // round starts at 4, sees an empty part and stops. "./" gives an empty list, which differs from
  // none and means the root of the archive.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += '/';
    text += part;
  }
  return text;
}

// A signal can interrupt fsync before it is done, so EINTR means trying again, not failure.
bool sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// write may take fewer bytes than asked, so the rest is offered again. A result of 0 counts as
// failure, which keeps the loop from spinning.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Unpacks into the staging folder, which only this code has written to, so
// walking it by name cannot meet a link.
// The helper's programs the running install holds: velmora-native and the
// velmora-native-<family> programs it hands commands to. An update that left one
// out would fail every command of that family after the restart.
std::set<std::string> installed_helper_programs(int root_fd) {
  // These two are required whatever the folder holds. If it cannot be listed, they are the whole
  // answer.
  std::set<std::string> programs{"velmora", "velmora-native"};
  core::UniqueFd listing_fd(::openat(root_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing_fd) return programs;
  DIR* listing = ::fdopendir(listing_fd.get());
  if (listing == nullptr) return programs;
  // On success fdopendir takes over the descriptor and closedir closes it, so it is released here
  // to avoid a second close. On failure above, the UniqueFd still closes it.
  listing_fd.release();
  while (const struct dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with("velmora-native-")) continue;
    struct stat st {};
    // Only regular files with an execute bit count; a folder, a link or a data file with the same
    // prefix does not become a requirement.
    if (::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & 0111) != 0)
      programs.emplace(name);
  }
  ::closedir(listing);
  return programs;
}

// Good for a single run: the sets and the byte total build up over one archive and are not reset.
// The caller owns the staging folder and deletes it on failure, so the methods return early
// without undoing anything.
class Unpacker {
 public:
  Unpacker(int staging_fd, std::set<std::string> required_programs)
      : staging_fd_(staging_fd), required_programs_(std::move(required_programs)) {}

  std::expected<void, InstallError> run(int archive_fd) {
    std::unique_ptr<struct archive, ArchiveFree> reader(archive_read_new());
    if (!reader) return std::unexpected(InstallError::archive);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // The descriptor's offset may stand anywhere, for example at the end after the archive was
    // written.
    if (::lseek(archive_fd, 0, SEEK_SET) != 0) return fail(InstallError::archive, "update_archive_seek_failed");
    if (archive_read_open_fd(reader.get(), archive_fd, 1 << 16) != ARCHIVE_OK) return refuse("unreadable");
    // Only gzip-compressed archives count: libarchive also reads plain tar.
    bool gzip_seen = false;
    struct archive_entry* entry = nullptr;
    std::size_t count = 0;
    while (true) {
      int status = archive_read_next_header(reader.get(), &entry);
      if (status == ARCHIVE_EOF) break;
      if (status != ARCHIVE_OK) return refuse("unreadable");
      // The filters are known once the first header is read, so one look is enough. An archive
      // without entries skips this test but is refused below, since the required programs are
      // missing.
      if (!gzip_seen) {
        for (int i = 0; i < archive_filter_count(reader.get()); ++i)
          gzip_seen = gzip_seen || archive_filter_code(reader.get(), i) == ARCHIVE_FILTER_GZIP;
        if (!gzip_seen) return refuse("not_gzip");
      }
      // Folders and "./" count too: entry 10,000 passes, entry 10,001 is refused.
      if (++count > kMaxArchiveEntries) return refuse("too_many_entries");
      if (auto placed = place(reader.get(), entry); !placed) return placed;
    }
    // Entries may come in any order, so what is missing can be told only after the last one.
    for (const std::string& program : required_programs_)
      if (!top_files_.contains(program)) return refuse("programs_missing");
    // Without it the new tree could never be updated again.
    if (!top_files_.contains(std::string(kInstallMarker))) return refuse("marker_missing");
    // File contents were synced as they were written. The folders follow once all their entries
    // exist, so that the names in them reach the disk too, and the staging folder itself comes
    // last.
    for (const std::string& folder : folders_) {
      core::UniqueFd fd(::openat(staging_fd_, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!fd || !sync_fd(fd.get())) return fail(InstallError::staging, "update_staging_sync_failed");
    }
    if (!sync_fd(staging_fd_)) return fail(InstallError::staging, "update_staging_sync_failed");
    return {};
  }

 private:
  // For faults in the archive itself, where errno says nothing; fail serves the system calls.
  std::unexpected<InstallError> refuse(std::string_view reason) {
    core::log::line("update_archive_refused", {{"reason", std::string(reason)}});
    return std::unexpected(InstallError::archive);
  }

  // Makes every folder on the way to `parts` (but the last part).
  std::expected<void, InstallError> make_parents(const std::vector<std::string>& parts) {
    // For "a/b/c" this makes "a", then "a/b".
    std::vector<std::string> prefix;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      prefix.push_back(parts[i]);
      if (auto made = make_folder(joined(prefix)); !made) return made;
    }
    return {};
  }

  std::expected<void, InstallError> make_folder(const std::string& path) {
    // Making a folder twice is fine here: "a/b" implies "a", and the archive may still list "a"
    // afterwards. Two entries for "a" are caught earlier, in place.
    if (folders_.contains(path)) return {};
    if (files_.contains(path)) return refuse("file_and_folder");
    if (::mkdirat(staging_fd_, path.c_str(), 0755) != 0) return fail(InstallError::staging, "update_staging_mkdir_failed");
    // The umask must not decide the installed modes.
    if (::fchmodat(staging_fd_, path.c_str(), 0755, 0) != 0) return fail(InstallError::staging, "update_staging_chmod_failed");
    folders_.insert(path);
    return {};
  }

  std::expected<void, InstallError> place(struct archive* reader, struct archive_entry* entry) {
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr) return refuse("no_name");
    auto parts = components(name);
    if (!parts) return refuse("path");
    // A hard link in a tar can report the type of a regular file, so the type test below would not
    // stop it.
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr) return refuse("link");
    const mode_t type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR) return refuse("type");
    if (parts->empty()) {
      // "./" itself: the staging folder.
      if (type != AE_IFDIR || !seen_.insert("").second) return refuse("duplicate");
      return {};
    }
    const std::string path = joined(*parts);
    // The path is the normalised one, so "a/b" and "./a//b" count as the same entry.
    if (!seen_.insert(path).second) return refuse("duplicate");
    if (auto made = make_parents(*parts); !made) return made;
    if (type == AE_IFDIR) return make_folder(path);
    // Only a path of one part is at the top: "velmora" meets the requirement, "bin/velmora" does
    // not.
    return write_file(reader, entry, path, parts->size() == 1);
  }

  std::expected<void, InstallError> write_file(struct archive* reader, struct archive_entry* entry,
                                               const std::string& path, bool top) {
    if (folders_.contains(path)) return refuse("file_and_folder");
    // Refuses early when the announced size cannot fit. total_ never exceeds the limit, so the
    // subtraction cannot wrap.
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) > kMaxUnpackedBytes - total_)
      return refuse("too_large");
    // The archive's mode is reduced to one question, whether any execute bit is set: 0711 becomes
    // 0755, 0640 becomes 0644, and setuid bits are dropped.
    const mode_t mode = (archive_entry_perm(entry) & 0111) != 0 ? 0755 : 0644;
    // O_EXCL makes an existing name an error instead of overwriting it. The file stays 0600 until
    // its content is complete.
    core::UniqueFd fd(::openat(staging_fd_, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fail(InstallError::staging, "update_staging_open_failed");
    files_.insert(path);
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    std::uint64_t written = 0;
    while (true) {
      int status = archive_read_data_block(reader, &block, &size, &offset);
      if (status == ARCHIVE_EOF) break;
      if (status != ARCHIVE_OK) return refuse("unreadable");
      // Sparse entries come with holes; the content is written densely instead.
      if (offset < 0 || static_cast<std::uint64_t>(offset) != written) return refuse("sparse");
      // Counts the bytes that really arrive, since a header may announce no size.
      if (size > kMaxUnpackedBytes - total_) return refuse("too_large");
      if (!write_all(fd.get(), static_cast<const char*>(block), size))
        return fail(InstallError::staging, "update_staging_write_failed");
      written += size;
      total_ += size;
    }
    // fchmod ignores the umask, and it comes before the sync so that the mode is synced with the
    // content.
    if (::fchmod(fd.get(), mode) != 0 || !sync_fd(fd.get()))
      return fail(InstallError::staging, "update_staging_sync_failed");
    if (top) top_files_.insert(path);
    return {};
  }

  int staging_fd_;
  std::set<std::string> seen_;     // every entry's normalised path
  std::set<std::string> folders_;  // made so far, implied ones included
  std::set<std::string> files_;
  std::set<std::string> top_files_;
  // Content bytes over all files, not per file; stays at or below kMaxUnpackedBytes.
  std::uint64_t total_ = 0;
  std::set<std::string> required_programs_;
};

}  // namespace

std::expected<void, InstallError> install_archive(int archive_fd, const fs::path& install_root) {
  const fs::path parent = install_root.parent_path();
  const std::string root_name = install_root.filename().string();
  // A path that ends in a slash has an empty last part and is refused here too.
  if (root_name.empty()) return std::unexpected(InstallError::staging);
  core::UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd) return fail(InstallError::staging, "update_parent_open_failed");
  if (!owns_install_root(parent_fd.get(), root_name)) return std::unexpected(InstallError::not_owned);
  struct stat root_stat {};
  if (::fstatat(parent_fd.get(), root_name.c_str(), &root_stat, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(root_stat.st_mode))
    return fail(InstallError::staging, "update_root_missing");

  // The staging folder lies in the same parent because a rename cannot cross file systems. mkdtemp
  // replaces the six X in place and creates the folder with mode 0700.
  std::string staging_template = (parent / (std::string(kStagingPrefix) + "XXXXXX")).string();
  if (::mkdtemp(staging_template.data()) == nullptr) return fail(InstallError::staging, "update_staging_failed");
  const fs::path staging(staging_template);
  const std::string staging_name = staging.filename().string();
  // Whatever fails before the swap takes the staging folder with it.
  struct Cleanup {
    // Holds a borrowed descriptor and a reference, so parent_fd and staging_name must be declared
    // before it and outlive it.
    int parent_fd;
    const std::string& name;
    bool armed = true;
    ~Cleanup() {
      if (armed) remove_tree_at(parent_fd, name);
    }
  } cleanup{parent_fd.get(), staging_name};

  core::UniqueFd staging_fd(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!staging_fd) return fail(InstallError::staging, "update_staging_open_failed");
  core::UniqueFd root_fd(::openat(parent_fd.get(), root_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root_fd) return fail(InstallError::staging, "update_root_missing");
  // The required programs are read from the tree about to be replaced.
  if (auto unpacked = Unpacker(staging_fd.get(), installed_helper_programs(root_fd.get())).run(archive_fd); !unpacked)
    return unpacked;
  // The new tree is as open to others as the one it replaces.
  if (::fchmod(staging_fd.get(), root_stat.st_mode & 0755) != 0 || !sync_fd(staging_fd.get()))
    return fail(InstallError::staging, "update_staging_chmod_failed");

  // Both names exist throughout, so there is no moment without an install root; on failure neither
  // has moved.
  if (::renameat2(parent_fd.get(), staging_name.c_str(), parent_fd.get(), root_name.c_str(), RENAME_EXCHANGE) != 0)
    return fail(InstallError::swap, "update_swap_failed");
  // The staging name now refers to the old tree, which the running process still uses; an armed
  // guard would delete it.
  cleanup.armed = false;
  // The exchange has already taken effect, so a failed sync is logged but not reported as a failed
  // installation.
  if (!sync_fd(parent_fd.get())) core::log::line("update_parent_sync_failed", {{"errno", std::to_string(errno)}});
  return {};
}

void remove_old_trees(const fs::path& install_root) {
  const std::string root_name = install_root.filename().string();
  if (root_name.empty()) return;
  core::UniqueFd parent_fd(
      ::open(install_root.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd) return;
  std::vector<std::string> old_trees;
  {
    // The listing gets a descriptor of its own because closedir closes it, while parent_fd is
    // still needed for the removal.
    core::UniqueFd listing_fd(::openat(parent_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* listing = listing_fd ? ::fdopendir(listing_fd.get()) : nullptr;
    if (listing == nullptr) return;
    listing_fd.release();
    while (const struct dirent* entry = ::readdir(listing)) {
      const std::string_view name(entry->d_name);
      // The prefix has 16 characters and mkdtemp adds 6, so only names of exactly 22 qualify.
      if (!name.starts_with(kStagingPrefix) || name.size() != kStagingPrefix.size() + 6) continue;
      struct stat st {};
      if (::fstatat(parent_fd.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
          st.st_uid == ::geteuid())
        old_trees.emplace_back(name);
    }
    ::closedir(listing);
  }
  // Asked only when there is something to remove: most starts have nothing,
  // and a build folder is no install root at all.
  if (old_trees.empty() || !owns_install_root(parent_fd.get(), root_name)) return;
  // Names were collected first, so nothing is deleted while the folder is being read. One failure
  // does not stop the others, and a tree left behind is found again by the next call.
  for (const std::string& name : old_trees) {
    if (!remove_tree_at(parent_fd.get(), name))
      core::log::line("update_old_tree_not_removed", {{"errno", std::to_string(errno)}});
  }
}

}  // namespace velmora::lifecycle::updater::blocking
