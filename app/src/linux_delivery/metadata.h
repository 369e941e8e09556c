#pragma once
// Reading and replacing the tags and comment of one open media file. A write
// either leaves the file with exactly the requested metadata (read back and
// compared) or puts both attributes back as they were, as far as the file
// system lets it.

#include <expected>

#include "bridge/command_error.h"
#include "commands/delivery_arguments.h"
#include "linux_delivery/attribute_file.h"

namespace velmora::linux_delivery {

// "The local file action is unavailable." (historyUnavailable, recoverable).
bridge::CommandError unavailable();

std::expected<commands::FinderMetadata, bridge::CommandError> read_metadata(AttributeFile& file);
std::expected<void, bridge::CommandError> write_metadata(AttributeFile& file, const commands::FinderMetadata& request);

}  // namespace velmora::linux_delivery
