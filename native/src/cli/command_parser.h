/*
 * Defines one struct per command and the variant NativeCommand that holds one of them. The
 * struct's type says which command it is, and its fields carry the argument text that
 * parse_command has checked. A new command needs a struct, a place in the variant, a form in the
 * parser's table and an overload in FamilyOf; without the overload the visitor in family_of does
 * not compile.
 */
#pragma once
// The helper's command line: each accepted shape becomes one NativeCommand case.
// Parsing is pure: it reads no file and never looks at standard input. A
// request text is only checked to decode; the runner decodes it again.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/command_parser_error.h"
#include "screenshot/hdr_image_format.h"

namespace velmora::native::cli {

namespace command {

// Each use makes a distinct type, so a visitor can tell RecognizeText from RecognizeQr though both
// hold a single string. The field is still encoded, and may be empty for those two commands only.
#define VELMORA_COMMAND_WITH_REQUEST(Name)                        \
  struct Name {                                                   \
    std::string request_json_base64;                              \
    bool operator==(const Name&) const = default;                 \
  }
// The parser lets only absolute paths in. For PrepareNarrationFile and ExportEditFile the path
// names a request file and is limited to 4096 bytes; for Copy, CopyFile and Share it comes from
// --path with no such limit.
#define VELMORA_COMMAND_WITH_PATH(Name)                           \
  struct Name {                                                   \
    std::string path;                                             \
    bool operator==(const Name&) const = default;                 \
  }
// Without fields, two values of such a type always compare equal.
#define VELMORA_COMMAND_PLAIN(Name)                               \
  struct Name {                                                   \
    bool operator==(const Name&) const = default;                 \
  }

struct RenderHdr {
  std::string directory;
  // The parser always sets this: the format named on the command line, or HEIC when --format is
  // absent.
  screenshot::HdrImageFormat format;
  bool operator==(const RenderHdr&) const = default;
};
struct CopyHdr {
  std::string directory;
  bool operator==(const CopyHdr&) const = default;
};
VELMORA_COMMAND_WITH_REQUEST(RecognizeText);
VELMORA_COMMAND_WITH_REQUEST(RecognizeQr);
VELMORA_COMMAND_WITH_REQUEST(SampleRecordingSystemAudio);
struct List {
  // False for a bare "list", true when --exclude-parent-application follows it.
  bool exclude_parent_application;
  bool operator==(const List&) const = default;
};
VELMORA_COMMAND_WITH_REQUEST(Capture);
VELMORA_COMMAND_WITH_REQUEST(PrepareCapture);
VELMORA_COMMAND_WITH_REQUEST(Record);
VELMORA_COMMAND_WITH_REQUEST(RecoverRecording);
VELMORA_COMMAND_WITH_REQUEST(InspectEditSource);
VELMORA_COMMAND_WITH_REQUEST(AudioWaveform);
VELMORA_COMMAND_WITH_PATH(PrepareNarrationFile);
struct TranscribeCaptions {
  std::string path;
  // Either "en-US" or "zh-CN" when it comes from the parser.
  std::string language;
  // The value of --audio: "microphone", "system" or "mixed".
  std::string role;
  bool operator==(const TranscribeCaptions&) const = default;
};
VELMORA_COMMAND_WITH_REQUEST(ExportEdit);
// Shares the word "export-edit" with ExportEdit; the flag, --request-file or --request-json,
// decides which of the two is built.
VELMORA_COMMAND_WITH_PATH(ExportEditFile);
VELMORA_COMMAND_WITH_REQUEST(ExportGif);
VELMORA_COMMAND_WITH_REQUEST(Thumbnail);
VELMORA_COMMAND_WITH_PATH(Copy);
VELMORA_COMMAND_WITH_PATH(CopyFile);
VELMORA_COMMAND_WITH_PATH(Share);
VELMORA_COMMAND_PLAIN(TranslateText);
VELMORA_COMMAND_PLAIN(WarmTextRecognition);
VELMORA_COMMAND_PLAIN(Status);
VELMORA_COMMAND_PLAIN(MicrophoneStatus);
VELMORA_COMMAND_PLAIN(RequestMicrophonePermission);
VELMORA_COMMAND_PLAIN(CameraStatus);
VELMORA_COMMAND_PLAIN(RequestCameraPermission);
VELMORA_COMMAND_PLAIN(InteractionPermissionStatus);
VELMORA_COMMAND_PLAIN(RequestInteractionPermission);
VELMORA_COMMAND_PLAIN(SpeechPermissionStatus);
VELMORA_COMMAND_PLAIN(RequestSpeechPermission);
VELMORA_COMMAND_PLAIN(RecordingInputDevices);
VELMORA_COMMAND_PLAIN(RecordingAvailableBytes);

#undef VELMORA_COMMAND_WITH_REQUEST
#undef VELMORA_COMMAND_WITH_PATH
#undef VELMORA_COMMAND_PLAIN

}  // namespace command

using NativeCommand =
    std::variant<command::RenderHdr, command::CopyHdr, command::RecognizeText, command::RecognizeQr,
                 command::SampleRecordingSystemAudio, command::List, command::Capture, command::PrepareCapture,
                 command::Record, command::RecoverRecording, command::InspectEditSource, command::AudioWaveform,
                 command::PrepareNarrationFile, command::TranscribeCaptions, command::ExportEdit,
                 command::ExportEditFile, command::ExportGif, command::Thumbnail, command::Copy, command::CopyFile,
                 command::Share, command::TranslateText, command::WarmTextRecognition, command::Status,
                 command::MicrophoneStatus, command::RequestMicrophonePermission, command::CameraStatus,
                 command::RequestCameraPermission, command::InteractionPermissionStatus,
                 command::RequestInteractionPermission, command::SpeechPermissionStatus,
                 command::RequestSpeechPermission, command::RecordingInputDevices,
                 command::RecordingAvailableBytes>;

// The argument list without the program path; element 0 is the command word.
std::expected<NativeCommand, protocol::CommandParserError> parse_command(std::span<const std::string> arguments);

}  // namespace velmora::native::cli
