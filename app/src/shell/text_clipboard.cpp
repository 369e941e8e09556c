/*
 * Hands text to the installed writer, or to the GTK clipboard while none is set; the atomic
 * pointer is the only state.
 */
#include "shell/text_clipboard.h"

#include <atomic>

#include "shell/linux/gtk_clipboard_text.h"

namespace velmora::shell::text_clipboard {

namespace {
std::atomic<Writer> writer_override{nullptr};
}  // namespace

bool write(const std::string& text) {
  Writer writer = writer_override.load();
  return writer != nullptr ? writer(text) : write_clipboard_text(text);
}

void set_writer_for_testing(Writer writer) { writer_override.store(writer); }

}  // namespace velmora::shell::text_clipboard
