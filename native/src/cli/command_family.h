#pragma once
// The helper's commands grouped by the libraries they load. Every family is a
// program of its own beside velmora-native, linked with that family's
// libraries only, and velmora-native hands each command to its family's
// program before loading any of them, so a one-shot command pays the start-up
// of what it uses and nothing else.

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

namespace detail {
namespace c = command;

// The family of each command, known at compile time so that a program's
// runner can leave out the branches of every other family.
struct FamilyOf {
  static constexpr CommandFamily of(const c::List*) { return CommandFamily::screen; }
  static constexpr CommandFamily of(const c::Capture*) { return CommandFamily::screen; }
  static constexpr CommandFamily of(const c::PrepareCapture*) { return CommandFamily::screen; }
  static constexpr CommandFamily of(const c::RecordingAvailableBytes*) { return CommandFamily::screen; }

  static constexpr CommandFamily of(const c::Status*) { return CommandFamily::devices; }
  static constexpr CommandFamily of(const c::MicrophoneStatus*) { return CommandFamily::devices; }
  static constexpr CommandFamily of(const c::RequestMicrophonePermission*) { return CommandFamily::devices; }
  static constexpr CommandFamily of(const c::CameraStatus*) { return CommandFamily::devices; }
  static constexpr CommandFamily of(const c::RequestCameraPermission*) { return CommandFamily::devices; }
  static constexpr CommandFamily of(const c::InteractionPermissionStatus*) { return CommandFamily::devices; }
  static constexpr CommandFamily of(const c::RequestInteractionPermission*) { return CommandFamily::devices; }
  static constexpr CommandFamily of(const c::SpeechPermissionStatus*) { return CommandFamily::devices; }
  static constexpr CommandFamily of(const c::RequestSpeechPermission*) { return CommandFamily::devices; }
  static constexpr CommandFamily of(const c::RecordingInputDevices*) { return CommandFamily::devices; }
  static constexpr CommandFamily of(const c::SampleRecordingSystemAudio*) { return CommandFamily::devices; }

  static constexpr CommandFamily of(const c::Copy*) { return CommandFamily::clipboard; }
  static constexpr CommandFamily of(const c::CopyFile*) { return CommandFamily::clipboard; }
  static constexpr CommandFamily of(const c::CopyHdr*) { return CommandFamily::clipboard; }
  static constexpr CommandFamily of(const c::RenderHdr*) { return CommandFamily::clipboard; }

  static constexpr CommandFamily of(const c::Share*) { return CommandFamily::share; }

  static constexpr CommandFamily of(const c::RecognizeText*) { return CommandFamily::text; }
  static constexpr CommandFamily of(const c::WarmTextRecognition*) { return CommandFamily::text; }
  static constexpr CommandFamily of(const c::RecognizeQr*) { return CommandFamily::qr; }
  static constexpr CommandFamily of(const c::TranslateText*) { return CommandFamily::translation; }

  static constexpr CommandFamily of(const c::Thumbnail*) { return CommandFamily::media; }
  static constexpr CommandFamily of(const c::InspectEditSource*) { return CommandFamily::media; }
  static constexpr CommandFamily of(const c::AudioWaveform*) { return CommandFamily::media; }
  static constexpr CommandFamily of(const c::PrepareNarrationFile*) { return CommandFamily::narration; }
  static constexpr CommandFamily of(const c::RecoverRecording*) { return CommandFamily::media; }

  static constexpr CommandFamily of(const c::ExportEdit*) { return CommandFamily::edit; }
  static constexpr CommandFamily of(const c::ExportEditFile*) { return CommandFamily::edit; }
  static constexpr CommandFamily of(const c::ExportGif*) { return CommandFamily::edit; }

  static constexpr CommandFamily of(const c::TranscribeCaptions*) { return CommandFamily::captions; }
  static constexpr CommandFamily of(const c::Record*) { return CommandFamily::record; }
};

}  // namespace detail

template <class Command>
inline constexpr CommandFamily family_of_command = detail::FamilyOf::of(static_cast<const Command*>(nullptr));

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

// The program's file name, beside velmora-native: "velmora-native-<family>"
// with the enumerator's name (the build names its targets the same way).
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
