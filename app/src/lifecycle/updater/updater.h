#pragma once
// The application updater: one HTTPS release document, semantic-version
// comparison with the running version, a download bounded by the document's
// size, the minisign check with the build's public key before anything is
// unpacked, and the swap of the install root.
//
// Threads: blocking; call on a worker thread, never on the main loop. One
// operation at a time per install root (the lifecycle gate sees to it).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "lifecycle/updater/minisign.h"
#include "lifecycle/updater/release_document.h"

namespace velmora::lifecycle::updater {

enum class UpdaterError {
  endpoint,    // the endpoint is not an https address
  feed,        // the release document could not be fetched
  document,    // the release document is malformed
  download,    // the archive could not be fetched or stored, or its size differs
  signature,   // the signature does not hold, or names another version
  install,     // the archive was refused or the install root not replaced
};

std::string_view message(UpdaterError error);

struct UpdaterOptions {
  std::string endpoint;
  MinisignPublicKey public_key;
  std::string current_version;
  std::filesystem::path download_folder;  // the cache folder's "updates"
  std::filesystem::path install_root;
  // Trusted in place of the system store; only tests set it.
  std::optional<std::filesystem::path> ca_file;
};

// For each received chunk: bytes so far and the Content-Length, if announced.
using DownloadProgress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

class Updater {
 public:
  explicit Updater(UpdaterOptions options) : options_(std::move(options)) {}

  // The release when it is strictly newer than the running version.
  std::expected<std::optional<Release>, UpdaterError> check() const;

  std::expected<void, UpdaterError> download_and_install(const Release& release, const DownloadProgress& progress) const;

 private:
  UpdaterOptions options_;
};

}  // namespace velmora::lifecycle::updater
