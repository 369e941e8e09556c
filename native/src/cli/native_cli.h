#pragma once
// The one-shot command runner: one argument list in, one reply and exit status
// out. It never fails: every error becomes a failure reply through the one
// conversion table, and every success a sorted, compact envelope.
//
// Runs on the work thread. Services are blocking calls made one at a time;
// only share is moved to the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "cli/command_parser.h"
#include "media_exports/audio_waveform_service.h"
#include "media_exports/caption_service.h"
#include "media_exports/gif_exporter.h"
#include "media_exports/narration_audio_service.h"
#include "permissions/platform_access.h"
#include "protocol/native_envelope.h"
#include "recording/capture_device_permission_service.h"
#include "recording/capture_devices.h"
#include "recording/recording_disk_capacity_service.h"
#include "recording/recording_input_device_service.h"
#include "recording/recording_recovery_service.h"
#include "recording/recording_service.h"
#include "recording/recording_system_audio_sampler.h"
#include "screenshot/capture_preparation_service.h"
#include "screenshot/capture_service.h"
#include "screenshot/clipboard_service.h"
#include "screenshot/content_service.h"
#include "screenshot/hdr_image_renderer.h"
#include "screenshot/qr_recognition_service.h"
#include "screenshot/share_service.h"
#include "screenshot/speech_permission_service.h"
#include "screenshot/text_recognition_service.h"
#include "screenshot/text_translation_service.h"
#include "screenshot/thumbnail_service.h"
#include "video_edit/video_asset_inspector.h"
#include "video_edit/video_edit_exporter.h"
#include "video_edit/video_edit_request_file.h"

namespace velmora::native::cli {

template <class T>
using Service = std::shared_ptr<const T>;

// A program of one command family fills only that family's services; the
// others stay empty, since their commands are handed to their own program.
struct NativeServices {
  Service<permissions::PlatformAccess> access{};
  Service<recording::CaptureDevicePermissionService> microphone_permission{};
  Service<recording::CaptureDevicePermissionService> camera_permission{};
  Service<screenshot::SpeechPermissionService> speech_permission{};
  // The listing of `list` without --exclude-parent-application.
  screenshot::ContentService content;
  screenshot::CaptureService capture;
  Service<screenshot::CapturePreparationService> capture_preparation{};
  Service<screenshot::ClipboardService> clipboard{};
  Service<screenshot::HdrImageRenderer> hdr_renderer{};
  Service<screenshot::TextRecognitionService> text_recognition{};
  Service<screenshot::QrRecognitionService> qr_recognition{};
  Service<screenshot::TextTranslationService> translation{};
  Service<screenshot::ThumbnailService> thumbnails{};
  screenshot::ShareServiceFactory make_share_service{};
  Service<recording::RecordingSystemAudioSampler> system_audio_sampler{};
  Service<recording::RecordingInputDeviceService> input_devices{};
  Service<recording::RecordingDiskCapacityService> disk_capacity{};
  Service<recording::RecordingService> recorder{};
  Service<recording::RecordingRecoveryService> recovery{};
  Service<video_edit::VideoAssetInspector> inspector{};
  Service<video_edit::VideoEditExporter> exporter{};
  Service<video_edit::VideoEditRequestFile> request_file{};
  Service<media_exports::AudioWaveformService> waveforms{};
  Service<media_exports::NarrationAudioService> narration{};
  Service<media_exports::CaptionService> captions{};
  Service<media_exports::GifExporter> gif_exporter{};

  // The process's standard streams, for translate-text and record.
  int input_fd = 0;
  int output_fd = 1;
  // Read at the moment a listing or capture asks for it.
  std::function<std::int32_t()> parent_pid;
  // Runs work on the main thread and waits for it.
  std::function<void(std::function<void()>)> on_main_thread;
  // Readies the screen for the first freeze (the capture worker, while idle).
  std::function<void()> warm_screen{};
};

// Answers one parsed command over the services (command_branches.h).
using CommandRunner = protocol::NativeExecution (*)(const NativeServices&, const NativeCommand&);

class NativeCli {
 public:
  // With the runner of every family: test builds and fakes answer any command.
  explicit NativeCli(NativeServices services);
  // A family program's own runner, which links only its families' branches.
  NativeCli(NativeServices services, CommandRunner runner) : services_(std::move(services)), runner_(runner) {}

  // The services of this platform; those not built yet answer not-available.
  static NativeCli with_defaults();
  // The same with other cameras, for a test build of the helper.
  static NativeCli with_defaults(std::shared_ptr<const recording::CameraDevices> cameras);

  protocol::NativeExecution run(std::span<const std::string> arguments) const;

  const NativeServices& services() const { return services_; }

 private:
  NativeServices services_;
  CommandRunner runner_;
};

}  // namespace velmora::native::cli
