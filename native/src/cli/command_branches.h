/*
 * Routes a parsed command to the code that answers it. run_family_commands visits the command's
 * variant and builds a Branches over the services for that one call, and the overload for the
 * command's type takes over. A request arrives as Base64 text, as a file path or on the input
 * descriptor, and the first step that fails ends the branch, so a service is not called with a
 * request that failed to decode. Results then leave through reply, completed, permission or
 * fixed_failure, which differ in how much of the service's error they keep.
 */
#pragma once
// The answer to each command: its request decoded, its service called, its
// reply or failure written as an envelope. A program's runner instantiates
// only the branches of the families it answers, so no program links the
// request readers (and their libraries) of a family it hands on.

#include <csignal>
#include <type_traits>

#include "cli/command_family.h"
#include "cli/command_parser.h"
#include "cli/error_conversion.h"
#include "cli/native_cli.h"
#include "core/log.h"
#include "core/log_limit.h"
#include "protocol/request_decoding.h"
#include "recording/recording_system_audio_sample_request.h"
#include "screenshot/translation_request.h"

namespace velmora::native::cli {
namespace branches {

using core::json::Json;
using models::PermissionStatus;

// The type of the value picks the form at compile time: ready JSON goes out as it is, a number or
// bool becomes a bare JSON value, and anything else must offer to_json(), or the build fails.
template <class T>
Json payload_json(const T& value) {
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return Json(value);
  } else {
    return value.to_json();
  }
}

// Keeps the service's own error, where fixed_failure replaces it. A result without a value cannot
// come through here, since there would be nothing to dereference; completed handles those.
template <class T>
protocol::NativeExecution reply(const protocol::NativeResult<T>& result) {
  if (!result) return error_execution(result.error());
  return protocol::success_execution(payload_json(*result));
}

inline protocol::NativeExecution completed(const protocol::NativeResult<void>& result) {
  if (!result) return error_execution(result.error());
  return protocol::success_execution(models::OperationPayload{true}.to_json());
}

// Any status goes out as a success, denied included: the question was answered, and the answer is
// in the payload. A branch that must fail on a refusal has to test the status itself, as the
// microphone and camera requests do.
inline protocol::NativeExecution permission(PermissionStatus status) {
  return protocol::success_execution(models::PermissionPayload{status}.to_json());
}

// The replies the runner writes itself; the service's own error is dropped.
inline protocol::NativeExecution fixed_failure(protocol::NativeErrorCode code, std::string_view message) {
  return protocol::failure_execution(protocol::NativeErrorPayload{code, std::string(message), true}, protocol::kFailureStatus);
}

// Decodes a request text into R, or fails with the command's own decode error.
template <class R, class DecodeError>
protocol::NativeResult<R> decode(const std::string& text, DecodeError error) {
  auto record = protocol::decode_request_text<R>(text);
  // What the reader found wrong is dropped here; the caller's error stands for every way the text
  // can fail to decode.
  if (!record) return std::unexpected(protocol::NativeFailure{error});
  return std::move(*record);
}

// Has one overload per command type it answers and no state beyond the services, so nothing
// carries over from one command to the next. Services behind -> are used without a null test: a
// program must fill in those that its own families call.
class Branches {
 public:
  explicit Branches(const NativeServices& s) : s_(s) {}

  protocol::NativeExecution operator()(const command::RenderHdr& c) const {
    auto rendered = s_.hdr_renderer->render(c.directory, c.format);
    if (!rendered) return fixed_failure(protocol::NativeErrorCode::outputFailed, "HDR image rendering is unavailable.");
    return protocol::success_execution(rendered->to_json());
  }

  protocol::NativeExecution operator()(const command::CopyHdr& c) const { return completed(s_.clipboard->copy_hdr(c.directory)); }

  // Two kinds of failure stay apart: a request that does not decode keeps its own error, while a
  // failed recognition gives one fixed message.
  protocol::NativeExecution operator()(const command::RecognizeText& c) const {
    auto request = decode<screenshot::ImageRecognitionRequest>(c.request_json_base64,
                                                               protocol::CommandParserError::invalidRequestEncoding);
    if (!request) return error_execution(request.error());
    auto text = s_.text_recognition->recognize(*request);
    if (!text) return fixed_failure(protocol::NativeErrorCode::outputFailed, "Text recognition is unavailable.");
    return protocol::success_execution(*text);
  }

  protocol::NativeExecution operator()(const command::RecognizeQr& c) const {
    auto request = decode<screenshot::ImageRecognitionRequest>(c.request_json_base64,
                                                               protocol::CommandParserError::invalidRequestEncoding);
    if (!request) return error_execution(request.error());
    auto values = s_.qr_recognition->recognize(*request);
    if (!values) return fixed_failure(protocol::NativeErrorCode::outputFailed, "QR recognition is unavailable.");
    return protocol::success_execution(*values);
  }

  protocol::NativeExecution operator()(const command::SampleRecordingSystemAudio& c) const {
    auto request = decode<recording::RecordingSystemAudioSampleRequest>(
        c.request_json_base64, protocol::RecordingRequestError::invalidEncoding);
    if (!request) return error_execution(request.error());
    // An empty id that decoded well is refused with the same error as unreadable text, so the
    // sampler is not asked about a display without an id.
    if (request->display_id.empty()) return error_execution(protocol::RecordingRequestError::invalidEncoding);
    return reply(s_.system_audio_sampler->sample(request->display_id));
  }

  // With the flag only the parent's windows are left out, whatever the
  // runner's own content service excludes.
  protocol::NativeExecution operator()(const command::List& c) const {
    // The choice goes into a local, so the flag holds for this command alone and s_.content stays
    // as it was. That matters in the capture worker, where one runner answers many lines.
    const screenshot::ContentService content =
        c.exclude_parent_application ? s_.content.excluding_only_process(s_.parent_pid()) : s_.content;
    auto snapshot = content.load();
    if (!snapshot) return error_execution(snapshot.error());
    return protocol::success_execution(snapshot->payload.to_json());
  }

  protocol::NativeExecution operator()(const command::Capture& c) const {
    auto request =
        decode<models::NativeCaptureRequest>(c.request_json_base64, protocol::CaptureRequestError::invalidEncoding);
    if (!request) return error_execution(request.error());
    return reply(s_.capture.capture(*request, s_.parent_pid()));
  }

  protocol::NativeExecution operator()(const command::PrepareCapture& c) const {
    auto request = decode<screenshot::CapturePreparationRequest>(c.request_json_base64,
                                                                 protocol::CommandParserError::invalidRequestEncoding);
    if (!request) return error_execution(request.error());
    return reply(s_.capture_preparation->prepare(*request));
  }

  // An accepted request writes no envelope: the session's event lines are the
  // whole output, and its status is the process's. A reader that goes away
  // must end the session with a failed write, not kill it by signal.
  protocol::NativeExecution operator()(const command::Record& c) const {
    auto request =
        decode<recording::RecordingRequestDTO>(c.request_json_base64, protocol::RecordingRequestError::invalidEncoding);
    // This is the last point where an envelope can be the answer; after it the output descriptor
    // belongs to the session's event lines.
    if (!request) return error_execution(request.error());
    ::signal(SIGPIPE, SIG_IGN);
    // velmora keeps 64 KiB of a recorder's standard error and ends a recorder
    // that writes more: a long recording with hundreds of segments stays well
    // within it.
    core::log::limit_output(32 * 1024);
    recording::RecordingEventWriter events(s_.output_fd);
    return protocol::NativeExecution{"", s_.recorder->run(*request, s_.input_fd, events)};
  }

  protocol::NativeExecution operator()(const command::RecoverRecording& c) const {
    auto request = decode<recording::NativeRecoveryRequest>(c.request_json_base64,
                                                            protocol::RecordingRecoveryError::invalidRequest);
    if (!request) return error_execution(request.error());
    return reply(s_.recovery->recover(*request));
  }

  protocol::NativeExecution operator()(const command::InspectEditSource& c) const {
    auto request = decode<video_edit::VideoAssetInspectionRequestDTO>(
        c.request_json_base64, protocol::VideoAssetInspectionRequestError::invalidEncoding);
    if (!request) return error_execution(request.error());
    // Unreadable text and unacceptable values fail differently: the first gives invalidEncoding
    // above, the second whatever validated() reports.
    auto validated = request->validated();
    if (!validated) return error_execution(validated.error());
    auto payload = s_.inspector->inspect(*validated);
    if (!payload) return error_execution(payload.error());
    return protocol::success_execution(payload->to_json());
  }

  protocol::NativeExecution operator()(const command::AudioWaveform& c) const {
    auto request = decode<media_exports::AudioWaveformRequest>(c.request_json_base64,
                                                              protocol::AudioWaveformRequestError::invalidEncoding);
    if (!request) return error_execution(request.error());
    return reply(s_.waveforms->generate(*request));
  }

  protocol::NativeExecution operator()(const command::PrepareNarrationFile& c) const {
    auto request = read_request_file(c.path);
    if (!request) return error_execution(request.error());
    return reply(s_.narration->prepare(*request));
  }

  // The file holds a whole export request although only captions are wanted, so a project that
  // fails the export checks cannot be transcribed either. Language and role come with the command,
  // not from that file.
  protocol::NativeExecution operator()(const command::TranscribeCaptions& c) const {
    auto request = read_request_file(c.path);
    if (!request) return error_execution(request.error());
    return reply(s_.captions->transcribe(*request, c.language, c.role));
  }

  protocol::NativeExecution operator()(const command::ExportEdit& c) const {
    auto request = decode<video_edit_models::VideoEditExportRequestDTO>(
        c.request_json_base64, protocol::VideoEditExportError::invalidRequest);
    if (!request) return error_execution(request.error());
    auto validated = request->validated();
    if (!validated) return error_execution(validated.error());
    return reply(s_.exporter->export_edit(*validated));
  }

  // Ends in the same export_edit call as ExportEdit, with the request read from a file instead of
  // carried in the command.
  protocol::NativeExecution operator()(const command::ExportEditFile& c) const {
    auto request = read_request_file(c.path);
    if (!request) return error_execution(request.error());
    return reply(s_.exporter->export_edit(*request));
  }

  protocol::NativeExecution operator()(const command::ExportGif& c) const {
    auto request =
        decode<media_exports::GifExportRequest>(c.request_json_base64, protocol::GifExportError::invalidRequest);
    if (!request) return error_execution(request.error());
    return reply(s_.gif_exporter->export_gif(*request));
  }

  protocol::NativeExecution operator()(const command::Thumbnail& c) const {
    auto request = decode<screenshot::ThumbnailRequest>(c.request_json_base64,
                                                        protocol::ThumbnailRequestError::invalidEncoding);
    if (!request) return error_execution(request.error());
    return reply(s_.thumbnails->generate(*request));
  }

  protocol::NativeExecution operator()(const command::Copy& c) const { return completed(s_.clipboard->copy_png(c.path)); }
  protocol::NativeExecution operator()(const command::CopyFile& c) const { return completed(s_.clipboard->copy_file(c.path)); }

  // The share chooser is a window: it is made, shown and released on the main
  // thread while this thread waits.
  protocol::NativeExecution operator()(const command::Share& c) const {
    // Starts as a failure, so the share is reported as done only once share_image has said so.
    protocol::NativeResult<void> shared = protocol::unavailable<void>();
    // The function uses shared and c by reference, which holds only because this call comes back
    // after the function has run.
    s_.on_main_thread([&] {
      // Owned inside the function so that its destructor also runs on the main thread; moved out
      // to the branch, it would be released on the waiting thread.
      std::unique_ptr<screenshot::ShareService> service = s_.make_share_service();
      shared = service->share_image(c.path);
    });
    return completed(shared);
  }

  protocol::NativeExecution operator()(const command::TranslateText&) const {
    // The request comes on the input descriptor, so nothing of the command itself is needed and
    // its parameter has no name.
    auto request = screenshot::read_translation_request(s_.input_fd);
    if (!request) return error_execution(request.error());
    return reply(s_.translation->translate(*request));
  }

  protocol::NativeExecution operator()(const command::WarmTextRecognition&) const {
    auto warmed = s_.text_recognition->warm();
    if (!warmed) return fixed_failure(protocol::NativeErrorCode::outputFailed, "Text recognition is unavailable.");
    return protocol::success_execution(warmed->to_json());
  }

  protocol::NativeExecution operator()(const command::Status&) const { return permission(display_status()); }
  protocol::NativeExecution operator()(const command::MicrophoneStatus&) const { return permission(s_.access->microphone()); }
  protocol::NativeExecution operator()(const command::CameraStatus&) const { return permission(s_.access->camera()); }

  protocol::NativeExecution operator()(const command::RequestMicrophonePermission&) const {
    // Only granted is a success here. Denied, restricted and undecided all give the same failure,
    // unlike the speech request further down, which returns any status as its payload.
    if (s_.microphone_permission->request() == PermissionStatus::granted) return permission(PermissionStatus::granted);
    return fixed_failure(protocol::NativeErrorCode::microphoneDenied,
                         "Microphone access is required when microphone recording is enabled.");
  }

  protocol::NativeExecution operator()(const command::RequestCameraPermission&) const {
    // Asked once and kept, since the answer is tested twice. Denied and notDetermined fall through
    // to the last failure, so an undecided camera is reported as denied.
    const PermissionStatus found = s_.camera_permission->request();
    if (found == PermissionStatus::granted) return permission(PermissionStatus::granted);
    // Restricted: no video capture device at all, which no permission mends.
    if (found == PermissionStatus::restricted)
      return fixed_failure(protocol::NativeErrorCode::cameraUnavailable, "No camera was found. Connect a camera to record with it.");
    return fixed_failure(protocol::NativeErrorCode::cameraDenied,
                         "Camera access is required when camera picture-in-picture is enabled.");
  }

  // Gives the same answer as Status, as both rest on whether the display can be reached. With no
  // display this says notDetermined, while the request below says denied.
  protocol::NativeExecution operator()(const command::InteractionPermissionStatus&) const { return permission(display_status()); }

  // A request that cannot be granted is refused, not undecided.
  protocol::NativeExecution operator()(const command::RequestInteractionPermission&) const {
    return permission(s_.access->display_reachable() ? PermissionStatus::granted : PermissionStatus::denied);
  }

  protocol::NativeExecution operator()(const command::SpeechPermissionStatus&) const { return permission(s_.access->speech()); }
  protocol::NativeExecution operator()(const command::RequestSpeechPermission&) const {
    return permission(s_.speech_permission->request());
  }

  protocol::NativeExecution operator()(const command::RecordingInputDevices&) const {
    auto microphones = s_.input_devices->devices(recording::CaptureMediaType::audio);
    // Both lists are read before any JSON is built. If the cameras fail, the microphones already
    // found are dropped and the whole command fails, so a reader does not get half an answer.
    if (!microphones) return error_execution(microphones.error());
    auto cameras = s_.input_devices->devices(recording::CaptureMediaType::video);
    if (!cameras) return error_execution(cameras.error());
    Json data = Json::object();
    // Set before the loop so that no microphones gives an empty array; without it the key would be
    // missing. The cameras below follow the same rule.
    data["microphones"] = Json::array();
    for (const auto& d : *microphones) data["microphones"].push_back(d.to_json());
    data["cameras"] = Json::array();
    for (const auto& d : *cameras) data["cameras"].push_back(d.to_json());
    return protocol::success_execution(std::move(data));
  }

  protocol::NativeExecution operator()(const command::RecordingAvailableBytes&) const {
    return reply(s_.disk_capacity->available_bytes());
  }

 private:
  // The reader checks the request once for itself; each command validates the
  // returned request again to hold its own checked form.
  protocol::NativeResult<video_edit_models::ValidatedVideoEditExportRequest> read_request_file(const std::string& path) const {
    // Narration, captions and the file export all start here, so they accept the same files and
    // report a bad one the same way.
    auto request = s_.request_file->read(path);
    if (!request) return std::unexpected(request.error());
    auto validated = request->validated();
    if (!validated) return std::unexpected(protocol::NativeFailure{validated.error()});
    return std::move(*validated);
  }

  // Missing access to the display is undecided, never denied.
  PermissionStatus display_status() const {
    return s_.access->display_reachable() ? PermissionStatus::granted : PermissionStatus::notDetermined;
  }

  // A reference, so the services must outlive this object. run_family_commands meets that by
  // making the object and using it within one expression.
  const NativeServices& s_;
};

}  // namespace branches

// The runner of a program answering `kFamilies`. A command of another family
// never reaches it (native_main hands those on); it is answered as an internal
// fault all the same rather than left undefined.
template <CommandFamilies kFamilies>
protocol::NativeExecution run_family_commands(const NativeServices& services, const NativeCommand& command) {
  return std::visit(
      [&services]<class Command>(const Command& c) -> protocol::NativeExecution {
        // The side not taken is discarded for each command type, so a foreign family's overload is
        // not even referred to. A plain if would keep the call in the program, and with it the
        // readers and libraries that overload needs.
        if constexpr (kFamilies.has(family_of_command<Command>)) {
          return branches::Branches(services)(c);
        } else {
          return error_execution(protocol::NativeFailure{protocol::UnexpectedError{"command of another family"}});
        }
      },
      command);
}

}  // namespace velmora::native::cli
