/*
 * Cleans up beside an export's output when the guard object is destroyed. The destructor scans the
 * output's folder for hidden temporaries that carry the output's stem and a UUID, then removes the
 * work folder named after that stem. Links are left alone, since file types are read without
 * following them.
 */
#include "editor/helper/export_intermediates.h"

#include <sys/stat.h>

#include <string>
#include <system_error>

#include "core/unicode_text.h"
#include "core/uuid.h"

namespace velmora::editor::helper {

namespace {

bool is_regular_file_here(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder_here(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool is_export_temporary_name(std::string_view name, std::string_view stem) {
  const std::string prefix = ".velmora-export-" + std::string(stem) + "-";
  constexpr std::string_view kSuffix = ".mp4";
  // The minimum length leaves at least four characters between prefix and suffix, so the
  // subtraction below cannot wrap.
  if (!core::unicode_text::is_valid_utf8(name) || !name.starts_with(prefix) || !name.ends_with(kSuffix) ||
      name.size() < prefix.size() + kSuffix.size() + 4)
    return false;
  const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
  // For stem "a", a name made for stem "a-b" leaves "b-<uuid>" here, which is no UUID, so the
  // other output's file is kept.
  return core::Uuid::parse_any(middle).has_value();
}

ExportIntermediates::~ExportIntermediates() {
  const std::filesystem::path folder = output_.parent_path();
  const std::string stem = output_.stem().native();
  if (folder.empty() || stem.empty() || !core::unicode_text::is_valid_utf8(stem)) return;

  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path entry = it->path();
    if (is_export_temporary_name(entry.filename().native(), stem) && is_regular_file_here(entry))
      std::filesystem::remove(entry, ec);
    // Without this reset, one failed removal would end the scan.
    ec.clear();
  }

  std::filesystem::path work = output_;
  // For example, "a.mp4" becomes "a.audio-work".
  work.replace_extension("audio-work");
  if (is_folder_here(work)) std::filesystem::remove_all(work, ec);
}

}  // namespace velmora::editor::helper
