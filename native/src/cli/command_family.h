#pragma once
// The helper's commands grouped by the libraries they load. velmora-native
// itself answers the screen family; every other family is a program of its own
// beside it, linked with that family's libraries only, so a one-shot command
// pays the start-up of what it uses and nothing else.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/command_parser.h"

namespace velmora::native::cli {

enum class CommandFamily : std::uint8_t {
  // Listing, capture, capture preparation, the capture worker, free disk space.
  screen,
  // Permission statuses and requests, input devices, the system audio level.
  devices,
  // The clipboard owner and the HDR renders it copies.
  clipboard,
  share,
  // Text recognition and its warm-up.
  text,
  // QR recognition.
  qr,
  translation,
  // Thumbnails, source inspection, waveforms, narration, recording recovery.
  media,
  // Narration preparation answered from its cache: this family's program reads
  // the cached file without the media libraries and hands every preparation it
  // cannot answer so to the media program, which answers the whole family.
  narration,
  // Edit and GIF exports, which need FFmpeg's filters.
  edit,
  captions,
  record,
};

// A set of families as one bit each; structural, so it can be a template argument.
struct CommandFamilies {
  std::uint32_t bits = 0;

  static constexpr CommandFamilies all() { return {(1u << (static_cast<unsigned>(CommandFamily::record) + 1)) - 1}; }
  static constexpr CommandFamilies only(CommandFamily family) { return {1u << static_cast<unsigned>(family)}; }
  constexpr bool has(CommandFamily family) const { return (bits & only(family).bits) != 0; }
  template <class... F>
  constexpr bool has_any(F... families) const {
    return (has(families) || ...);
  }
  bool operator==(const CommandFamilies&) const = default;
};

CommandFamily family_of(const NativeCommand& command);

// The families the program of `family` answers: its own, and for the media
// program the narration family as well.
constexpr CommandFamilies program_families(CommandFamily family) {
  if (family == CommandFamily::media)
    return {CommandFamilies::only(CommandFamily::media).bits | CommandFamilies::only(CommandFamily::narration).bits};
  return CommandFamilies::only(family);
}

// The family of a whole argument list, or none when the list does not parse
// (its rejection is answered by whichever program received it).
std::optional<CommandFamily> family_of(std::span<const std::string> arguments);

// The program's file name, beside velmora-native: "velmora-native" for the
// screen family, "velmora-native-<family>" with the enumerator's name for the
// others (the build names its targets the same way).
std::string program_name(CommandFamily family);

// Variables a family's program needs before its libraries load, set at the
// hand-over unless the caller set them already. Text recognition runs
// Tesseract on one OpenMP thread: its workers spin at every barrier and, with
// cores short, starve each other for minutes, while passive waits triple the
// time on a quiet machine; one thread is about as fast as all of them.
struct EnvironmentDefault {
  const char* name;
  const char* value;
};
std::span<const EnvironmentDefault> environment_defaults(CommandFamily family);

// The families whose commands need the GTK loop: "record" shows windows.
// "translate-text" runs as an accessory too, but Apertium is a pipe that needs
// no toolkit, and starting GTK would cost the command a third of its time.
constexpr bool runs_gtk_loop(CommandFamilies families) { return families.has_any(CommandFamily::record); }

}  // namespace velmora::native::cli
