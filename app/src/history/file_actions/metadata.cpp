/*
 * Turns the tag and comment attributes of a file into FinderMetadata and back, as property lists.
 * Reading is strict: a value of the wrong kind or beyond the limits fails the whole read. Writing
 * validates, saves the raw old bytes, encodes both values, stores them and then uses read_metadata
 * to confirm the result, restoring the old bytes if that does not match. All failures reach the
 * caller as the same error.
 */
#include "history/file_actions/metadata.h"

#include "history/file_actions/metadata_rules.h"
#include "history/file_actions/property_list.h"

namespace velmora::history::file_actions {

using bridge::CommandError;
using velmora::commands::FinderMetadata;

namespace {

using Earlier = std::optional<std::string>;

// Puts one attribute back: removed when it did not exist, else its old bytes.
bool restore(AttributeFile& file, std::string_view name, const Earlier& earlier) {
  return earlier ? file.set(name, *earlier).has_value() : file.remove(name).has_value();
}

// Unlike read_metadata, this tolerates a missing or unreadable list and returns no entries, so a
// write can still replace it with bare tag names.
std::vector<std::string> earlier_entries(const Earlier& raw) {
  std::vector<std::string> entries;
  if (!raw) return entries;
  auto parsed = parse_property_list(*raw);
  if (!parsed || parsed->kind != PropertyValue::Kind::array) return entries;
  for (const auto& element : parsed->elements) {
    // Only string entries can match a tag; the others still hold their place
    // for the roll-back, which restores raw bytes.
    if (element) entries.push_back(*element);
  }
  return entries;
}

}  // namespace

CommandError unavailable() {
  return CommandError(bridge::PublicErrorCode::history_unavailable, "The local file action is unavailable.", true);
}

std::expected<FinderMetadata, CommandError> read_metadata(AttributeFile& file) {
  FinderMetadata metadata;
  metadata.schema_version = 1;
  auto tags = file.read(kTagsAttribute);
  if (!tags) return std::unexpected(unavailable());
  // An absent attribute is not an error: the tags stay empty, and likewise the comment below.
  if (*tags) {
    auto parsed = parse_property_list(**tags);
    if (!parsed || parsed->kind != PropertyValue::Kind::array) return std::unexpected(unavailable());
    for (const auto& element : parsed->elements) {
      if (!element) return std::unexpected(unavailable());
      metadata.tags.emplace_back(tag_name_of(*element));
    }
  }
  auto comment = file.read(kCommentAttribute);
  if (!comment) return std::unexpected(unavailable());
  if (*comment) {
    auto parsed = parse_property_list(**comment);
    if (!parsed || parsed->kind != PropertyValue::Kind::string) return std::unexpected(unavailable());
    metadata.comment = normalize_line_breaks(parsed->text);
  }
  // Applies the same rules as a write, so metadata that was read can be sent back as a request.
  if (!metadata_is_valid(metadata)) return std::unexpected(unavailable());
  return metadata;
}

std::expected<void, CommandError> write_metadata(AttributeFile& file, const FinderMetadata& request) {
  if (!metadata_is_valid(request)) return std::unexpected(unavailable());
  auto earlier_tags = file.read(kTagsAttribute);
  auto earlier_comment = file.read(kCommentAttribute);
  // Both old values must be known before the first change, or there would be nothing to roll back
  // to.
  if (!earlier_tags || !earlier_comment) return std::unexpected(unavailable());

  // Both values are encoded before the file is touched, so an encoding failure leaves it as it
  // was.
  auto tags_bytes = binary_string_array(merge_tag_entries(request.tags, earlier_entries(*earlier_tags)));
  auto comment_bytes = binary_string(request.comment);
  if (!tags_bytes || !comment_bytes) return std::unexpected(unavailable());

  if (!file.set(kTagsAttribute, *tags_bytes)) return std::unexpected(unavailable());
  if (!file.set(kCommentAttribute, *comment_bytes)) {
    // Only the tags have been replaced at this point, so only they are put back.
    restore(file, kTagsAttribute, *earlier_tags);
    return std::unexpected(unavailable());
  }
  auto written = read_metadata(file);
  // Kept colour suffixes do not upset the comparison: a request for "Red" may store "Red\n6", and
  // reading strips it to "Red" again.
  if (written && *written == request) return {};
  restore(file, kTagsAttribute, *earlier_tags);
  restore(file, kCommentAttribute, *earlier_comment);
  return std::unexpected(unavailable());
}

}  // namespace velmora::history::file_actions
