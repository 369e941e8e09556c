// The services this build of the helper has. Each one not built yet is its
// Unavailable stand-in, which answers a clear not-available failure.
#include <unistd.h>

#include "cli/main_thread.h"
#include "cli/native_cli.h"
#include "linux/apertium_translation_engine.h"
#include "linux/cld2_language_detector.h"
#include "linux/gtk_share_chooser.h"
#include "linux/leptonica_image_decoder.h"
#include "linux/linux_platform_access.h"
#include "linux/media/av_caption_audio.h"
#include "linux/media/av_edit_media.h"
#include "linux/media/av_media_probe.h"
#include "linux/media/av_merge_media.h"
#include "linux/media/av_narration_media.h"
#include "linux/media/av_gif_encoder.h"
#include "linux/media/av_waveform_audio.h"
#include "linux/gif_read_back.h"
#include "media_exports/audio_waveform_service.h"
#include "media_exports/gif_exporter.h"
#include "media_exports/narration_audio_service.h"
#include "recording/interaction_event_file.h"
#include "video_edit_exporter/local_video_edit_exporter.h"
#include "linux/pango_sample_renderer.h"
#include "linux/pocketsphinx_recognizer.h"
#include "linux/speech_model_probe.h"
#include "linux/pulse_audio_sources.h"
#include "linux/tesseract_text_recognizer.h"
#include "linux/v4l2_cameras.h"
#include "linux/xcb_clipboard_owner.h"
#include "linux/xcb_screen.h"
#include "linux/zbar_qr_detector.h"
#include "media_exports/chunked_caption_service.h"
#include "screenshot/hdr/hdr_renderer.h"
#include "screenshot/screen_listing_source.h"
#include "screenshot/screen_pixel_writer.h"
#include "permissions/found_status_permission.h"
#include "recording/recording_recovery.h"
#include "linux/recording_session_parts.h"
#include "recording/listed_input_device_service.h"
#include "recording/stream_system_audio_sampler.h"
#include "screenshot/chooser_share_service.h"
#include "screenshot/media_thumbnail_service.h"
#include "screenshot/offline_qr_recognition_service.h"
#include "screenshot/offline_text_recognition_service.h"
#include "screenshot/offline_text_translation_service.h"
#include "screenshot/selection_clipboard_service.h"
#include "screenshot/speech_authorization.h"

namespace velmora::native::cli {

NativeCli NativeCli::with_defaults() { return with_defaults(std::make_shared<const linux_platform::V4l2Cameras>()); }

NativeCli NativeCli::with_defaults(std::shared_ptr<const recording::CameraDevices> cameras) {
  auto audio = std::make_shared<const linux_platform::PulseAudioSources>();
  auto access = std::make_shared<const linux_platform::LinuxPlatformAccess>();
  auto screen = std::make_shared<const linux_platform::XcbScreen>();
  auto listing = std::make_shared<const screenshot::ScreenListingSource>(screen);
  auto parent_pid = [] { return static_cast<std::int32_t>(::getppid()); };
  auto images = std::make_shared<const linux_platform::LeptonicaImageDecoder>();
  return NativeCli(NativeServices{
      .access = access,
      .microphone_permission = std::make_shared<const permissions::FoundMicrophonePermission>(access),
      .camera_permission = std::make_shared<const permissions::FoundCameraPermission>(access),
      .speech_permission = std::make_shared<const screenshot::OfflineSpeechPermissionService>(),
      .content = screenshot::ContentService(listing),
      .capture = screenshot::CaptureService(
          screenshot::ContentService(listing),
          std::make_shared<const screenshot::ScreenPixelWriter>(screen, screenshot::PngCompression::standard())),
      .capture_preparation = std::make_shared<const screenshot::DisplayFreezingPreparationService>(
          screenshot::ContentService(listing),
          screenshot::CaptureService(
              screenshot::ContentService(listing),
              std::make_shared<const screenshot::ScreenPixelWriter>(screen, screenshot::PngCompression::fastest())),
          parent_pid),
      .clipboard = std::make_shared<const screenshot::SelectionClipboardService>(
          std::make_shared<const linux_platform::XcbClipboardOwner>()),
      .hdr_renderer = std::make_shared<const screenshot::hdr::ColorManagedHdrImageRenderer>(),
      .text_recognition = std::make_shared<const screenshot::OfflineTextRecognitionService>(
          images, std::make_shared<const linux_platform::TesseractTextRecognizer>(),
          std::make_shared<const linux_platform::PangoSampleRenderer>()),
      .qr_recognition = std::make_shared<const screenshot::OfflineQrRecognitionService>(
          images, std::make_shared<const linux_platform::ZbarQrDetector>()),
      .translation = std::make_shared<const screenshot::OfflineTextTranslationService>(
          std::make_shared<const linux_platform::ApertiumTranslationEngine>(),
          std::make_shared<const linux_platform::Cld2LanguageDetector>()),
      .thumbnails = std::make_shared<const screenshot::MediaThumbnailService>(),
      .make_share_service = []() -> std::unique_ptr<screenshot::ShareService> {
        return std::make_unique<screenshot::ChooserShareService>(linux_platform::make_gtk_share_chooser());
      },
      .system_audio_sampler = std::make_shared<const recording::StreamSystemAudioSampler>(screen, audio),
      .input_devices = std::make_shared<const recording::ListedInputDeviceService>(audio, cameras),
      .disk_capacity = std::make_shared<const recording::blocking::StatvfsDiskCapacityService>(),
      .recorder = std::make_shared<const recording::NativeRecordingService>(
          screenshot::ContentService(listing), linux_platform::recording_session_parts(audio, cameras)),
      .recovery = std::make_shared<const recording::MergingRecordingRecoveryService>(
          std::make_shared<const linux_platform::media::AvMergeMedia>()),
      .inspector = std::make_shared<const video_edit::VideoAssetInspector>(
          std::make_shared<const linux_platform::media::AvMediaProbe>()),
      .exporter = std::make_shared<const video_edit_exporter::blocking::LocalVideoEditExporter>(
          std::make_shared<const linux_platform::media::AvEditMedia>(),
          std::make_shared<const linux_platform::media::AvWrittenMediaReader>(),
          std::make_shared<const media_exports::blocking::LocalNarrationAudioService>(
              std::make_shared<const linux_platform::media::AvNarrationMedia>(),
              std::make_shared<const linux_platform::media::AvMediaProbe>()),
          recording::blocking::load_interaction_events),
      .request_file = std::make_shared<const video_edit::blocking::ExportsFolderRequestFile>(),
      .waveforms = std::make_shared<const media_exports::blocking::PeakAudioWaveformService>(
          std::make_shared<const linux_platform::media::AvMediaProbe>(),
          std::make_shared<const linux_platform::media::AvWaveformAudio>()),
      .narration = std::make_shared<const media_exports::blocking::LocalNarrationAudioService>(
          std::make_shared<const linux_platform::media::AvNarrationMedia>(),
          std::make_shared<const linux_platform::media::AvMediaProbe>()),
      .captions = std::make_shared<const media_exports::ChunkedCaptionService>(
          std::make_shared<const linux_platform::media::AvCaptionAudio>(),
          linux_platform::pocketsphinx_recognizers(linux_platform::kSpeechModelFolder)),
      .gif_exporter = std::make_shared<const media_exports::blocking::LocalGifExporter>(
          std::make_shared<const linux_platform::media::AvMediaProbe>(),
          std::make_shared<const linux_platform::media::AvGifEncoder>(),
          std::make_shared<const linux_platform::GiflibGifReader>()),
      .input_fd = STDIN_FILENO,
      .output_fd = STDOUT_FILENO,
      .parent_pid = parent_pid,
      .on_main_thread = run_on_main_thread,
  });
}

}  // namespace velmora::native::cli
