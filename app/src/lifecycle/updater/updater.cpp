/*
 * Finds out whether a newer release is offered and installs one that has been found. check fetches
 * and parses the release document and compares versions; download_and_install takes such a
 * Release, tests the signature's version and the install folder, streams the archive into an
 * unnamed file, verifies it and hands the same handle to the installer. The order matters: nothing
 * is unpacked before the size and both signatures have held. Each step that fails ends the
 * operation with the error of its stage.
 */
#include "lifecycle/updater/updater.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/log.h"
#include "core/unique_fd.h"
#include "lifecycle/updater/archive_install.h"
#include "lifecycle/updater/https_client.h"
#include "lifecycle/updater/install_ownership.h"
#include "lifecycle/updater/semantic_version.h"
#include "lifecycle/updater/url_parts.h"

namespace velmora::lifecycle::updater {

namespace {

bool write_all(int fd, const char* data, std::size_t size) {
  // A write may take only part of the data, so the loop goes on from where it stopped; an
  // interrupted call is repeated with the same bytes.
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// A 0600 file in the download folder that no name outlives: it is unlinked at
// once, so a crash or a failed check leaves nothing behind.
core::UniqueFd anonymous_download_file(const std::filesystem::path& folder) {
  // A folder that could not be created is not reported here: mkostemp then fails and the caller
  // sees an empty handle.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  ::chmod(folder.c_str(), 0700);
  std::string name = (folder / "download-XXXXXX").string();
  // mkostemp writes the chosen letters over the X's in `name`, so the unlink below removes the
  // file really created. The handle is open for reading and writing, which the later check and
  // unpacking need.
  core::UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd) ::unlink(name.c_str());
  return fd;
}

}  // namespace

std::string_view message(UpdaterError error) {
  switch (error) {
    case UpdaterError::endpoint: return "update endpoint is not usable";
    case UpdaterError::feed: return "release document could not be fetched";
    case UpdaterError::document: return "release document is malformed";
    case UpdaterError::download: return "update archive could not be downloaded";
    case UpdaterError::signature: return "update signature does not hold";
    case UpdaterError::install: return "update could not be installed";
  }
  return "update failed";
}

std::expected<std::optional<Release>, UpdaterError> Updater::check() const {
  auto endpoint = parse_url(options_.endpoint);
  if (!endpoint || !is_plain_https(*endpoint)) return std::unexpected(UpdaterError::endpoint);
  auto running = parse_semantic_version(options_.current_version);
  if (!running) return std::unexpected(UpdaterError::endpoint);
  auto body = blocking::fetch(options_.endpoint, kMaxDocumentBytes, {options_.ca_file});
  if (!body) return std::unexpected(UpdaterError::feed);
  auto release = parse_release_document(*body);
  if (!release) return std::unexpected(UpdaterError::document);
  // Used without a test below, as parse_release_document has already refused a version that does
  // not parse.
  auto offered = parse_semantic_version(release->version);
  // An equal or older version is a success without a release. With 1.3.20 running, 1.3.20-rc.1 and
  // 1.3.20+b2 both give nothing.
  if (precedence(*offered, *running) != std::strong_ordering::greater) return std::optional<Release>{};
  return std::optional<Release>{std::move(*release)};
}

std::expected<void, UpdaterError> Updater::download_and_install(const Release& release,
                                                                const DownloadProgress& progress) const {
  auto signature = parse_signature_file(release.signature_file);
  // Checked before a byte is fetched: an old signed archive must not pose as
  // the version the document announces.
  if (!signature || !trusted_comment_names_version(signature->trusted_comment, release.version))
    return std::unexpected(UpdaterError::signature);
  // Nothing is fetched for a folder that would be refused after the download.
  const core::UniqueFd parent(
      ::open(options_.install_root.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent || !blocking::owns_install_root(parent.get(), options_.install_root.filename().string()))
    return std::unexpected(UpdaterError::install);
  core::UniqueFd file = anonymous_download_file(options_.download_folder);
  if (!file) {
    core::log::line("update_download_file_failed", {{"errno", std::to_string(errno)}});
    return std::unexpected(UpdaterError::download);
  }
  auto received = blocking::download(
      release.url, release.size, {options_.ca_file},
      [&](const char* data, std::size_t size, std::uint64_t so_far, std::optional<std::uint64_t> total) {
        // The chunk is stored before progress is told, and false reports that it could not be.
        if (!write_all(file.get(), data, size)) return false;
        if (progress) progress(so_far, total);
        return true;
      });
  // verify_file looks at release.size bytes only, so the stored length has to match exactly for
  // the check to cover the whole file.
  if (!received || *received != release.size) return std::unexpected(UpdaterError::download);
  // Checking and installing use the one open handle. The file has no name left to open again, so
  // what was verified is what gets unpacked.
  if (!verify_file(file.get(), release.size, *signature, options_.public_key))
    return std::unexpected(UpdaterError::signature);
  if (!blocking::install_archive(file.get(), options_.install_root)) return std::unexpected(UpdaterError::install);
  return {};
}

}  // namespace velmora::lifecycle::updater
