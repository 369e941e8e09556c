#pragma once
// Replaces the desktop clipboard's contents with plain text. Main thread only.
// Tests without a display install a writer of their own.

#include <string>

namespace velmora::shell::text_clipboard {

using Writer = bool (*)(const std::string& text);

// False when the clipboard cannot be opened or written.
bool write(const std::string& text);

// nullptr puts the GTK clipboard back.
void set_writer_for_testing(Writer writer);

}  // namespace velmora::shell::text_clipboard
