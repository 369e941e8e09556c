// The services this build of the helper has. Each one not built yet is its
// Unavailable stand-in, which answers a clear not-available failure.
#include <unistd.h>

#include "cli/main_thread.h"
#include "cli/native_cli.h"
#include "linux/linux_platform_access.h"
#include "permissions/found_status_permission.h"

namespace velmora::native::cli {

NativeCli NativeCli::with_defaults() {
  auto access = std::make_shared<const linux_platform::LinuxPlatformAccess>();
  auto listing = std::make_shared<const screenshot::UnavailableScreenContentSource>();
  return NativeCli(NativeServices{
      .access = access,
      .microphone_permission = std::make_shared<const permissions::FoundMicrophonePermission>(access),
      .camera_permission = std::make_shared<const permissions::FoundCameraPermission>(access),
      .speech_permission = std::make_shared<const permissions::FoundSpeechPermission>(access),
      .content = screenshot::ContentService(listing),
      .capture = screenshot::CaptureService(screenshot::ContentService(listing),
                                            std::make_shared<const screenshot::UnavailableScreenImageWriter>()),
      .capture_preparation = std::make_shared<const screenshot::UnavailableCapturePreparationService>(),
      .clipboard = std::make_shared<const screenshot::UnavailableClipboardService>(),
      .hdr_renderer = std::make_shared<const screenshot::UnavailableHdrImageRenderer>(),
      .text_recognition = std::make_shared<const screenshot::UnavailableTextRecognitionService>(),
      .qr_recognition = std::make_shared<const screenshot::UnavailableQrRecognitionService>(),
      .translation = std::make_shared<const screenshot::UnavailableTextTranslationService>(),
      .thumbnails = std::make_shared<const screenshot::UnavailableThumbnailService>(),
      .make_share_service = []() -> std::unique_ptr<screenshot::ShareService> {
        return std::make_unique<screenshot::UnavailableShareService>();
      },
      .system_audio_sampler = std::make_shared<const recording::UnavailableRecordingSystemAudioSampler>(),
      .input_devices = std::make_shared<const recording::UnavailableRecordingInputDeviceService>(),
      .disk_capacity = std::make_shared<const recording::blocking::StatvfsDiskCapacityService>(),
      .recorder = std::make_shared<const recording::UnavailableRecordingService>(),
      .recovery = std::make_shared<const recording::UnavailableRecordingRecoveryService>(),
      .inspector = std::make_shared<const video_edit::UnavailableVideoAssetInspector>(),
      .exporter = std::make_shared<const video_edit::UnavailableVideoEditExporter>(),
      .request_file = std::make_shared<const video_edit::UnavailableVideoEditRequestFile>(),
      .waveforms = std::make_shared<const media_exports::UnavailableAudioWaveformService>(),
      .narration = std::make_shared<const media_exports::UnavailableNarrationAudioService>(),
      .captions = std::make_shared<const media_exports::UnavailableCaptionService>(),
      .gif_exporter = std::make_shared<const media_exports::UnavailableGifExporter>(),
      .input_fd = STDIN_FILENO,
      .output_fd = STDOUT_FILENO,
      .parent_pid = [] { return static_cast<std::int32_t>(::getppid()); },
      .on_main_thread = run_on_main_thread,
  });
}

}  // namespace velmora::native::cli
