/*
 * Feeds argument lists to parse_command and compares the result with the exact command or error
 * expected. Each test holds a table of cases for one family of forms, and check judges one row at
 * a time. The tables fix which error goes with which mistake, the length limits on both sides of
 * their edge, and the values that must pass through unchanged. Nothing is opened or run, so the
 * paths need not exist.
 */
#include "cli/command_parser.h"

#include <gtest/gtest.h>

#include <variant>

#include "core/base64.h"

namespace velmora::native::cli {
namespace {

using screenshot::HdrImageFormat;
using Args = std::vector<std::string>;
using Outcome = std::expected<NativeCommand, protocol::CommandParserError>;

// Stands for a wrong word, flag, order or argument count, and also for a refused --directory or
// --format value.
constexpr auto kBadArgs = protocol::CommandParserError::invalidArguments;
// Stands for a refused --request-json text, and for any refused value of transcribe-captions, its
// file path included.
constexpr auto kBadEncoding = protocol::CommandParserError::invalidRequestEncoding;
// Stands for a refused --request-file or --path value outside transcribe-captions. A request file
// path that is too long gets it as well, even when it is absolute.
constexpr auto kNotAbsolute = protocol::CommandParserError::pathMustBeAbsolute;

struct Case {
  const char* name;
  Args arguments;
  // A row can name a command directly, such as command::Status{}, because it converts to a
  // successful Outcome; errors need std::unexpected.
  Outcome expected;
};

// A decodable request text of exactly `length` characters (a multiple of 4).
std::string request_text_of(std::size_t length) { return core::base64::encode(std::string(length / 4 * 3, 'x')); }

// One slash and a single long component: 4096 gives the slash and 4095 letters. `length` must be
// at least 1, since 0 would wrap around.
std::string directory_of(std::size_t length) { return "/" + std::string(length - 1, 'd'); }

// The JSON is 19 bytes, so its base64 text has 28 characters, the last two of them padding.
const std::string kRequest = core::base64::encode(R"({"schemaVersion":1})");

// Runs one row, with its name attached to every failure reported from here.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  Outcome got = parse_command(c.arguments);
  // Must stop here on a mismatch, because the lines below read the value or the error of both
  // sides. It leaves check alone, so the caller's loop still goes on to the next row.
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (got) {
    // Compared first so that a wrong kind of command shows up apart from a right kind with wrong
    // fields.
    EXPECT_EQ(got->index(), c.expected->index());
    EXPECT_TRUE(*got == *c.expected);
  } else {
    EXPECT_EQ(got.error(), c.expected.error());
  }
}

// Words and flags must match in spelling, case, number and order. A flag joined to its value with
// "=" is refused, and so is export-edit with --path, although that path is absolute. The caption
// row holds good values in the wrong order, so it gets invalidArguments and not the error for bad
// values. capture-worker is refused here although the helper itself accepts it, so that mode has
// to be chosen before parse_command sees the arguments.
TEST(CommandParser, ShapesThatAreNoCommandLine) {
  const Case cases[] = {
      {"empty list", {}, std::unexpected(kBadArgs)},
      {"unknown word", {"frobnicate"}, std::unexpected(kBadArgs)},
      {"capture-worker is no command word", {"capture-worker"}, std::unexpected(kBadArgs)},
      {"capture-worker with an argument", {"capture-worker", "x"}, std::unexpected(kBadArgs)},
      {"word in capitals", {"RECORD"}, std::unexpected(kBadArgs)},
      {"one argument too many", {"status", "now"}, std::unexpected(kBadArgs)},
      {"one argument too few", {"capture", "--request-json"}, std::unexpected(kBadArgs)},
      {"misspelt flag", {"capture", "--request_json", kRequest}, std::unexpected(kBadArgs)},
      {"flag with its value in one argument", {"capture", "--request-json=" + kRequest}, std::unexpected(kBadArgs)},
      {"list with another flag", {"list", "--foo"}, std::unexpected(kBadArgs)},
      {"export-edit with --path", {"export-edit", "--path", "/r.json"}, std::unexpected(kBadArgs)},
      {"translate-text with an argument", {"translate-text", "x"}, std::unexpected(kBadArgs)},
      {"swapped caption flags",
       {"transcribe-captions", "--request-file", "/r.json", "--audio", "mixed", "--language", "en-US"},
       std::unexpected(kBadArgs)},
  };
  for (const Case& c : cases) check(c);
}

// Apart from list, each of these is a single word that yields a command without fields. The two
// list rows share one command type and differ in its flag, so the comparison of values in check,
// not that of the index, tells them apart.
TEST(CommandParser, FormsWithoutValues) {
  const Case cases[] = {
      {"translate-text", {"translate-text"}, command::TranslateText{}},
      {"warm-text-recognition", {"warm-text-recognition"}, command::WarmTextRecognition{}},
      {"status", {"status"}, command::Status{}},
      {"microphone-status", {"microphone-status"}, command::MicrophoneStatus{}},
      {"request-microphone-permission", {"request-microphone-permission"}, command::RequestMicrophonePermission{}},
      {"camera-status", {"camera-status"}, command::CameraStatus{}},
      {"request-camera-permission", {"request-camera-permission"}, command::RequestCameraPermission{}},
      {"interaction-permission-status", {"interaction-permission-status"}, command::InteractionPermissionStatus{}},
      {"request-interaction-permission", {"request-interaction-permission"}, command::RequestInteractionPermission{}},
      {"speech-permission-status", {"speech-permission-status"}, command::SpeechPermissionStatus{}},
      {"request-speech-permission", {"request-speech-permission"}, command::RequestSpeechPermission{}},
      {"recording-input-devices", {"recording-input-devices"}, command::RecordingInputDevices{}},
      {"recording-available-bytes", {"recording-available-bytes"}, command::RecordingAvailableBytes{}},
      {"list", {"list"}, command::List{false}},
      {"list excluding the parent", {"list", "--exclude-parent-application"}, command::List{true}},
  };
  for (const Case& c : cases) check(c);
}

// A directory must start with a slash, have no "." or ".." component, even at its end, and be at
// most 4096 bytes. Breaking any of these gives invalidArguments, also for a relative path, unlike
// --path and --request-file. The format must be lower-case png or jpeg when it is given; without
// the flag the command carries heic.
TEST(CommandParser, DirectoryForms) {
  const Case cases[] = {
      {"render-hdr png", {"render-hdr", "--directory", "/a/b", "--format", "png"},
       command::RenderHdr{"/a/b", HdrImageFormat::png}},
      {"render-hdr jpeg", {"render-hdr", "--directory", "/a/b", "--format", "jpeg"},
       command::RenderHdr{"/a/b", HdrImageFormat::jpeg}},
      {"render-hdr unknown format", {"render-hdr", "--directory", "/a/b", "--format", "gif"},
       std::unexpected(kBadArgs)},
      {"render-hdr format in capitals", {"render-hdr", "--directory", "/a/b", "--format", "PNG"},
       std::unexpected(kBadArgs)},
      {"render-hdr with ..", {"render-hdr", "--directory", "/a/../b", "--format", "png"}, std::unexpected(kBadArgs)},
      {"render-hdr relative", {"render-hdr", "--directory", "a/b", "--format", "png"}, std::unexpected(kBadArgs)},
      {"render-hdr without format is heic", {"render-hdr", "--directory", "/a/b"},
       command::RenderHdr{"/a/b", HdrImageFormat::heic}},
      // The renderer writes into the directory, so it must be clean in this form too.
      {"render-hdr without format refuses ..", {"render-hdr", "--directory", "/a/../b"}, std::unexpected(kBadArgs)},
      {"render-hdr without format refuses .", {"render-hdr", "--directory", "/a/./b"}, std::unexpected(kBadArgs)},
      {"copy-hdr", {"copy-hdr", "--directory", "/a/b"}, command::CopyHdr{"/a/b"}},
      {"copy-hdr with .", {"copy-hdr", "--directory", "/a/."}, std::unexpected(kBadArgs)},
      {"copy-hdr relative", {"copy-hdr", "--directory", "rel"}, std::unexpected(kBadArgs)},
      {"directory of 4096 bytes", {"copy-hdr", "--directory", directory_of(4096)},
       command::CopyHdr{directory_of(4096)}},
      {"directory of 4097 bytes", {"copy-hdr", "--directory", directory_of(4097)}, std::unexpected(kBadArgs)},
  };
  for (const Case& c : cases) check(c);
}

// The text is checked for its base64 form and kept encoded: "eA==" passes although it decodes to a
// lone x. Spaces, line breaks, the URL-safe letters and missing padding are refused. Limits differ
// by command: recognize-text and recognize-qr take an empty text, and 8196 characters are too
// many; prepare-capture needs a text and takes up to 16384; capture needs one and still takes
// 40000. Padded base64 grows in steps of four, so 8196 and 16388 are the next lengths above the
// limits.
TEST(CommandParser, RequestTextForms) {
  const Case cases[] = {
      {"capture", {"capture", "--request-json", kRequest}, command::Capture{kRequest}},
      {"capture with empty text", {"capture", "--request-json", ""}, std::unexpected(kBadEncoding)},
      {"text with a space", {"capture", "--request-json", "a b="}, std::unexpected(kBadEncoding)},
      {"text with a line break", {"record", "--request-json", "eyJ9\n"}, std::unexpected(kBadEncoding)},
      {"url-safe letter", {"record", "--request-json", "a-_b"}, std::unexpected(kBadEncoding)},
      {"missing padding", {"record", "--request-json", "eA"}, std::unexpected(kBadEncoding)},
      {"record", {"record", "--request-json", kRequest}, command::Record{kRequest}},
      {"sample-recording-system-audio", {"sample-recording-system-audio", "--request-json", kRequest},
       command::SampleRecordingSystemAudio{kRequest}},
      {"recover-recording", {"recover-recording", "--request-json", kRequest}, command::RecoverRecording{kRequest}},
      {"inspect-edit-source", {"inspect-edit-source", "--request-json", kRequest},
       command::InspectEditSource{kRequest}},
      {"audio-waveform", {"audio-waveform", "--request-json", kRequest}, command::AudioWaveform{kRequest}},
      {"export-edit text", {"export-edit", "--request-json", kRequest}, command::ExportEdit{kRequest}},
      {"export-gif", {"export-gif", "--request-json", kRequest}, command::ExportGif{kRequest}},
      {"thumbnail", {"thumbnail", "--request-json", kRequest}, command::Thumbnail{kRequest}},
      {"recognize-text with empty text", {"recognize-text", "--request-json", ""}, command::RecognizeText{""}},
      {"recognize-text of 8192 bytes", {"recognize-text", "--request-json", request_text_of(8192)},
       command::RecognizeText{request_text_of(8192)}},
      {"recognize-text of 8196 bytes", {"recognize-text", "--request-json", request_text_of(8196)},
       std::unexpected(kBadEncoding)},
      {"recognize-qr with empty text", {"recognize-qr", "--request-json", ""}, command::RecognizeQr{""}},
      {"recognize-qr of 8196 bytes", {"recognize-qr", "--request-json", request_text_of(8196)},
       std::unexpected(kBadEncoding)},
      {"prepare-capture empty", {"prepare-capture", "--request-json", ""}, std::unexpected(kBadEncoding)},
      {"prepare-capture of 16384 bytes", {"prepare-capture", "--request-json", request_text_of(16384)},
       command::PrepareCapture{request_text_of(16384)}},
      {"prepare-capture of 16388 bytes", {"prepare-capture", "--request-json", request_text_of(16388)},
       std::unexpected(kBadEncoding)},
      {"capture has no upper limit", {"capture", "--request-json", request_text_of(40000)},
       command::Capture{request_text_of(40000)}},
      {"bytes that are not JSON still pass", {"capture", "--request-json", "eA=="}, command::Capture{"eA=="}},
  };
  for (const Case& c : cases) check(c);
}

// A request file needs an absolute path of at most 4096 bytes. transcribe-captions also checks the
// language, whose case counts, and the audio role, and reports a bad value of any of the three as
// invalidRequestEncoding. The --path commands ask just for a leading slash, so an empty path is
// refused while "/a/../b.png" goes through unchanged. Whatever handles Copy therefore cannot take
// its path as already cleaned.
TEST(CommandParser, FileAndPathForms) {
  // 10,000 bytes with the slash, well above the 4096 allowed for a request file, to show that copy
  // has no such limit.
  const std::string long_path = "/" + std::string(9999, 'p');
  const Case cases[] = {
      {"prepare-narration", {"prepare-narration", "--request-file", "/r.json"}, command::PrepareNarrationFile{"/r.json"}},
      {"prepare-narration relative", {"prepare-narration", "--request-file", "r.json"}, std::unexpected(kNotAbsolute)},
      {"request file of 4096 bytes", {"export-edit", "--request-file", directory_of(4096)},
       command::ExportEditFile{directory_of(4096)}},
      {"request file of 4097 bytes", {"export-edit", "--request-file", directory_of(4097)},
       std::unexpected(kNotAbsolute)},
      {"export-edit file", {"export-edit", "--request-file", "/r.json"}, command::ExportEditFile{"/r.json"}},
      {"transcribe-captions",
       {"transcribe-captions", "--request-file", "/r.json", "--language", "zh-CN", "--audio", "system"},
       command::TranscribeCaptions{"/r.json", "zh-CN", "system"}},
      {"transcribe-captions language case",
       {"transcribe-captions", "--request-file", "/r.json", "--language", "en-us", "--audio", "mixed"},
       std::unexpected(kBadEncoding)},
      {"transcribe-captions unknown role",
       {"transcribe-captions", "--request-file", "/r.json", "--language", "en-US", "--audio", "both"},
       std::unexpected(kBadEncoding)},
      {"transcribe-captions relative file",
       {"transcribe-captions", "--request-file", "r.json", "--language", "en-US", "--audio", "mixed"},
       std::unexpected(kBadEncoding)},
      {"copy", {"copy", "--path", "/tmp/a.png"}, command::Copy{"/tmp/a.png"}},
      {"copy relative", {"copy", "--path", "rel.png"}, std::unexpected(kNotAbsolute)},
      {"copy of ten thousand bytes", {"copy", "--path", long_path}, command::Copy{long_path}},
      {"copy keeps .. for the service to check", {"copy", "--path", "/a/../b.png"}, command::Copy{"/a/../b.png"}},
      {"copy-file", {"copy-file", "--path", "/tmp/a.txt"}, command::CopyFile{"/tmp/a.txt"}},
      {"share relative", {"share", "--path", ""}, std::unexpected(kNotAbsolute)},
      {"share", {"share", "--path", "/tmp/a.png"}, command::Share{"/tmp/a.png"}},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace velmora::native::cli
