#pragma once
// Reading and replacing the tags and comment of one open media file. A write
// either leaves the file with exactly the requested metadata (read back and
// compared) or puts both attributes back as they were, as far as the file
// system lets it.

#include <expected>

#include "bridge/command_error.h"
#include "commands/delivery_arguments.h"
#include "history/file_actions/attribute_file.h"

namespace velmora::history::file_actions {

// "The local file action is unavailable." (historyUnavailable, recoverable).
bridge::CommandError unavailable();

std::expected<velmora::commands::FinderMetadata, bridge::CommandError> read_metadata(AttributeFile& file);
std::expected<void, bridge::CommandError> write_metadata(AttributeFile& file, const velmora::commands::FinderMetadata& request);

}  // namespace velmora::history::file_actions
