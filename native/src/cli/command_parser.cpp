/*
 * Turns an argument list into one NativeCommand by walking a table of accepted shapes.
 * parse_command takes the first form whose word, count and flags match, and that form's build
 * function checks the values and returns the command or an error. A failed value check ends the
 * parse, as later forms are not tried. Since the count is matched first, build functions index
 * their arguments without checking the size.
 */
#include "cli/command_parser.h"

#include <array>

#include "core/base64.h"
#include "models/media_path.h"

namespace velmora::native::cli {
namespace {

using Args = std::span<const std::string>;
using Parsed = std::expected<NativeCommand, protocol::CommandParserError>;

// Inclusive and counted in bytes: a path of 4096 passes, one of 4097 is refused.
constexpr std::size_t kPathLimit = 4096;
// Measured on the Base64 text, not on what it decodes to: 8192 characters carry at most 6144 bytes
// of JSON.
constexpr std::size_t kRecognitionRequestLimit = 8192;
constexpr std::size_t kPreparationRequestLimit = 16384;

// The decoded bytes are dropped; commands keep the encoded text.
bool decodes(std::string_view text) { return core::base64::decode(text).has_value(); }

Parsed fail(protocol::CommandParserError e) { return std::unexpected(e); }

// Every request text form but the recognition and preparation ones: not empty,
// standard Base64, no upper limit.
template <class C>
Parsed request_text(Args a) {
  if (a[2].empty() || !decodes(a[2])) return fail(protocol::CommandParserError::invalidRequestEncoding);
  return C{a[2]};
}

// Recognition requests may be empty (the runner then refuses them as no JSON).
template <class C>
Parsed recognition_request_text(Args a) {
  // The size is tested first, so a text over the limit is refused without being decoded.
  if (a[2].size() > kRecognitionRequestLimit || !decodes(a[2])) return fail(protocol::CommandParserError::invalidRequestEncoding);
  return C{a[2]};
}

Parsed preparation_request_text(Args a) {
  if (a[2].empty() || a[2].size() > kPreparationRequestLimit || !decodes(a[2]))
    return fail(protocol::CommandParserError::invalidRequestEncoding);
  return command::PrepareCapture{a[2]};
}

template <class C>
Parsed request_file(Args a) {
  // A path that is absolute but too long gets the same pathMustBeAbsolute error.
  if (a[2].size() > kPathLimit || !models::is_absolute_path(a[2])) return fail(protocol::CommandParserError::pathMustBeAbsolute);
  return C{a[2]};
}

// --path values have no length limit here; the services check them again on use.
template <class C>
Parsed media_path(Args a) {
  if (!models::is_absolute_path(a[2])) return fail(protocol::CommandParserError::pathMustBeAbsolute);
  return C{a[2]};
}

// The unnamed parameter is there only to fit Form::build; a matching form has already fixed the
// argument count.
template <class C>
Parsed plain(Args) {
  return C{};
}

bool clean_directory(std::string_view dir) {
  return dir.size() <= kPathLimit && models::is_clean_absolute_media_path(dir);
}

Parsed render_hdr(Args a) {
  if (!clean_directory(a[2])) return fail(protocol::CommandParserError::invalidArguments);
  // Position 4 is the value behind "--format"; a name that gives no format is refused rather than
  // replaced by the default.
  auto format = screenshot::hdr_image_format_from(a[4]);
  if (!format) return fail(protocol::CommandParserError::invalidArguments);
  return command::RenderHdr{a[2], *format};
}

// Without --format the renderer still writes into DIR, so DIR must be as clean
// as in the form with --format: a "." or ".." component is refused here too.
Parsed render_hdr_default_format(Args a) {
  if (!clean_directory(a[2])) return fail(protocol::CommandParserError::invalidArguments);
  return command::RenderHdr{a[2], screenshot::HdrImageFormat::heic};
}

Parsed copy_hdr(Args a) {
  if (!clean_directory(a[2])) return fail(protocol::CommandParserError::invalidArguments);
  return command::CopyHdr{a[2]};
}

// Values stand behind their flags at positions 2, 4 and 6. A refusal here is always
// invalidRequestEncoding, even for a relative path, where request_file answers pathMustBeAbsolute.
Parsed transcribe_captions(Args a) {
  const std::string& path = a[2];
  const std::string& language = a[4];
  const std::string& role = a[6];
  if (path.size() > kPathLimit || !models::is_absolute_path(path))
    return fail(protocol::CommandParserError::invalidRequestEncoding);
  // Compared exactly, so "en-us" or a bare "en" is refused.
  if (language != "en-US" && language != "zh-CN") return fail(protocol::CommandParserError::invalidRequestEncoding);
  if (role != "microphone" && role != "system" && role != "mixed")
    return fail(protocol::CommandParserError::invalidRequestEncoding);
  return command::TranscribeCaptions{path, language, role};
}

// One accepted shape: the word, the total argument count and the flag words at
// positions 1, 3 and 5 (an empty flag is not checked).
struct Form {
  std::string_view word;
  // Counts the command word too: one flag with its value makes 3.
  std::size_t count;
  std::array<std::string_view, 3> flags;
  // A plain function pointer, so a lambda in the table must capture nothing.
  Parsed (*build)(Args);
};

constexpr std::string_view kJson = "--request-json";
constexpr std::string_view kFile = "--request-file";
constexpr std::string_view kPath = "--path";
constexpr std::string_view kDirectory = "--directory";

// A word may have several forms, told apart by count (render-hdr with 5 or 3, list with 1 or 2) or
// by flag (export-edit with --request-json or --request-file). No two forms accept the same list,
// so their order does not change the result; a new form should keep it that way. Flags have fixed
// places: render-hdr with --format before --directory matches nothing.
const std::array kForms = {
    Form{"render-hdr", 5, {kDirectory, "--format", {}}, render_hdr},
    Form{"copy-hdr", 3, {kDirectory, {}, {}}, copy_hdr},
    Form{"render-hdr", 3, {kDirectory, {}, {}}, render_hdr_default_format},
    Form{"translate-text", 1, {}, plain<command::TranslateText>},
    Form{"recognize-text", 3, {kJson, {}, {}}, recognition_request_text<command::RecognizeText>},
    Form{"warm-text-recognition", 1, {}, plain<command::WarmTextRecognition>},
    Form{"recognize-qr", 3, {kJson, {}, {}}, recognition_request_text<command::RecognizeQr>},
    Form{"status", 1, {}, plain<command::Status>},
    Form{"microphone-status", 1, {}, plain<command::MicrophoneStatus>},
    Form{"request-microphone-permission", 1, {}, plain<command::RequestMicrophonePermission>},
    Form{"camera-status", 1, {}, plain<command::CameraStatus>},
    Form{"request-camera-permission", 1, {}, plain<command::RequestCameraPermission>},
    Form{"interaction-permission-status", 1, {}, plain<command::InteractionPermissionStatus>},
    Form{"request-interaction-permission", 1, {}, plain<command::RequestInteractionPermission>},
    Form{"speech-permission-status", 1, {}, plain<command::SpeechPermissionStatus>},
    Form{"request-speech-permission", 1, {}, plain<command::RequestSpeechPermission>},
    Form{"recording-input-devices", 1, {}, plain<command::RecordingInputDevices>},
    Form{"sample-recording-system-audio", 3, {kJson, {}, {}}, request_text<command::SampleRecordingSystemAudio>},
    Form{"recording-available-bytes", 1, {}, plain<command::RecordingAvailableBytes>},
    Form{"list", 1, {}, [](Args) -> Parsed { return command::List{false}; }},
    Form{"list", 2, {"--exclude-parent-application", {}, {}}, [](Args) -> Parsed { return command::List{true}; }},
    Form{"prepare-capture", 3, {kJson, {}, {}}, preparation_request_text},
    Form{"capture", 3, {kJson, {}, {}}, request_text<command::Capture>},
    Form{"record", 3, {kJson, {}, {}}, request_text<command::Record>},
    Form{"recover-recording", 3, {kJson, {}, {}}, request_text<command::RecoverRecording>},
    Form{"inspect-edit-source", 3, {kJson, {}, {}}, request_text<command::InspectEditSource>},
    Form{"audio-waveform", 3, {kJson, {}, {}}, request_text<command::AudioWaveform>},
    Form{"export-edit", 3, {kJson, {}, {}}, request_text<command::ExportEdit>},
    Form{"prepare-narration", 3, {kFile, {}, {}}, request_file<command::PrepareNarrationFile>},
    Form{"transcribe-captions", 7, {kFile, "--language", "--audio"}, transcribe_captions},
    Form{"export-edit", 3, {kFile, {}, {}}, request_file<command::ExportEditFile>},
    Form{"export-gif", 3, {kJson, {}, {}}, request_text<command::ExportGif>},
    Form{"thumbnail", 3, {kJson, {}, {}}, request_text<command::Thumbnail>},
    Form{"copy", 3, {kPath, {}, {}}, media_path<command::Copy>},
    Form{"copy-file", 3, {kPath, {}, {}}, media_path<command::CopyFile>},
    Form{"share", 3, {kPath, {}, {}}, media_path<command::Share>},
};

bool matches(const Form& form, Args a) {
  // The size test comes first and no form has a count of zero, so a[0] exists when it is read.
  if (a.size() != form.count || a[0] != form.word) return false;
  for (std::size_t i = 0; i < form.flags.size(); ++i) {
    // Flag indexes 0, 1 and 2 become positions 1, 3 and 5. For transcribe-captions these are
    // --request-file, --language and --audio, with the values between and after them.
    const std::size_t position = 1 + 2 * i;
    if (form.flags[i].empty()) continue;
    // The bound keeps a form that names a flag past its own count from reading beyond the list; it
    // simply never matches.
    if (position >= a.size() || a[position] != form.flags[i]) return false;
  }
  return true;
}

}  // namespace

std::expected<NativeCommand, protocol::CommandParserError> parse_command(std::span<const std::string> arguments) {
  if (arguments.empty()) return fail(protocol::CommandParserError::invalidArguments);
  for (const Form& form : kForms) {
    // The build result is returned as it is, error or command.
    if (matches(form, arguments)) return form.build(arguments);
  }
  return fail(protocol::CommandParserError::invalidArguments);
}

}  // namespace velmora::native::cli
