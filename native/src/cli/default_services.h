/*
 * Builds the NativeServices value a program runs with, creating the platform objects its families
 * call for. default_services first fills the fields that do not depend on the families, then
 * creates the objects several families share (screen, audio, cameras, listing, image decoder), and
 * last passes them to the services in one block per family. The family set is a template argument,
 * so a block outside it is discarded at compile time and its templates and calls are never
 * instantiated. The shared objects must come before the family blocks, which copy their pointers.
 */
#pragma once
// The services of this platform, built for the families one program answers.
// Each family's program instantiates this with its own families, so it links
// only the services (and libraries) those families use; velmora-native's test
// builds instantiate it with every family. A service outside the families is
// left empty and never reached: the program hands such a command on to its
// family's program before anything runs.
#include <unistd.h>

#include "cli/command_family.h"
#include "cli/main_thread.h"
#include "cli/native_cli.h"
#include "cli/program_handoff.h"
#include "linux/apertium_translation_engine.h"
#include "linux/cld2_language_detector.h"
#include "linux/gif_read_back.h"
#include "linux/gtk_share_chooser.h"
#include "linux/leptonica_image_decoder.h"
#include "linux/linux_platform_access.h"
#include "linux/media/av_caption_audio.h"
#include "linux/media/av_edit_media.h"
#include "linux/media/av_gif_encoder.h"
#include "linux/media/av_media_probe.h"
#include "linux/media/av_merge_media.h"
#include "linux/media/av_narration_media.h"
#include "linux/media/av_waveform_audio.h"
#include "linux/pango_sample_renderer.h"
#include "linux/pocketsphinx_recognizer.h"
#include "linux/pulse_audio_sources.h"
#include "linux/recording_session_parts.h"
#include "linux/tesseract_text_recognizer.h"
#include "linux/unshared_windows.h"
#include "linux/v4l2_cameras.h"
#include "linux/xcb_clipboard_owner.h"
#include "linux/xcb_screen.h"
#include "linux/zbar_qr_detector.h"
#include "media_exports/audio_waveform_service.h"
#include "media_exports/chunked_caption_service.h"
#include "media_exports/gif_exporter.h"
#include "media_exports/narration_audio_service.h"
#include "media_exports/narration_cache.h"
#include "permissions/found_status_permission.h"
#include "platform/speech_model_probe.h"
#include "recording/interaction_event_file.h"
#include "recording/listed_input_device_service.h"
#include "recording/recording_recovery.h"
#include "recording/stream_system_audio_sampler.h"
#include "screenshot/chooser_share_service.h"
#include "screenshot/hdr/hdr_renderer.h"
#include "screenshot/media_thumbnail_service.h"
#include "screenshot/offline_qr_recognition_service.h"
#include "screenshot/offline_text_recognition_service.h"
#include "screenshot/offline_text_translation_service.h"
#include "screenshot/screen_content_source.h"
#include "screenshot/screen_image_writer.h"
#include "screenshot/screen_listing_source.h"
#include "screenshot/screen_pixel_writer.h"
#include "screenshot/selection_clipboard_service.h"
#include "screenshot/speech_authorization.h"
#include "video_edit_exporter/local_video_edit_exporter.h"

namespace velmora::native::cli {

// `cameras` stands in for the V4L2 devices when given (a test build's pattern camera).
template <CommandFamilies kFamilies>
NativeServices default_services([[maybe_unused]] std::shared_ptr<const recording::CameraDevices> cameras = nullptr) {
  using enum CommandFamily;
  // Asks the system at each call instead of keeping a number, because the parent's id changes when
  // the parent exits and this process is adopted by another.
  auto parent_pid = [] { return static_cast<std::int32_t>(::getppid()); };
  // Designated initialisers have to follow the order in which NativeServices declares its fields.
  NativeServices s{
      // Families without the screen keep unavailable listings: these two are values.
      .content = screenshot::ContentService(std::make_shared<const screenshot::UnavailableScreenContentSource>()),
      .capture = screenshot::CaptureService(
          screenshot::ContentService(std::make_shared<const screenshot::UnavailableScreenContentSource>()),
          std::make_shared<const screenshot::UnavailableScreenImageWriter>()),
      .input_fd = STDIN_FILENO,
      .output_fd = STDOUT_FILENO,
      .parent_pid = parent_pid,
      .on_main_thread = run_on_main_thread,
  };

  // Stays null unless the families include screen, devices or record; the blocks that pass it on
  // belong to those three. A new user of it in another family must extend this condition as well.
  std::shared_ptr<const linux_platform::XcbScreen> x_screen;
  if constexpr (kFamilies.has_any(screen, devices, record))
    x_screen = std::make_shared<const linux_platform::XcbScreen>();
  // Shared by the recorder, the system audio sampler and the input device list, so a build with
  // both families has one object for them.
  std::shared_ptr<const linux_platform::PulseAudioSources> audio;
  if constexpr (kFamilies.has_any(devices, record)) {
    audio = std::make_shared<const linux_platform::PulseAudioSources>();
    // Devices given by the caller win; V4L2 is used only when none were passed. Without devices or
    // record the argument goes unused, hence the maybe_unused on it.
    if (!cameras) cameras = std::make_shared<const linux_platform::V4l2Cameras>();
  }
  std::shared_ptr<const screenshot::ScreenListingSource> listing;
  if constexpr (kFamilies.has_any(screen, record))
    listing = std::make_shared<const screenshot::ScreenListingSource>(x_screen);
  // One decoder serves both text and QR recognition when a program has the two families.
  std::shared_ptr<const linux_platform::LeptonicaImageDecoder> images;
  if constexpr (kFamilies.has_any(text, qr))
    images = std::make_shared<const linux_platform::LeptonicaImageDecoder>();

  if constexpr (kFamilies.has(screen)) {
    // Still frames reach a Wayland session's screen through its portal; the
    // listing and live grabs of recordings do not, and keep refusing there.
    auto stills = std::make_shared<const linux_platform::StillFrameScreen>(x_screen);
    // Built on the same object as the pixel writers below, so the displays a capture finds and the
    // pixels it takes come from one source.
    auto still_listing = std::make_shared<const screenshot::ScreenListingSource>(stills);
    // The callback holds its own reference to the screen, which keeps it alive after this function
    // returns. Nothing is warmed up until the callback runs.
    s.warm_screen = [x_screen] { x_screen->warm_up(); };
    // Replaces the unavailable listing set above. This one reads the X screen directly, while
    // capture and its preparation use still_listing, so the two must not be swapped.
    s.content = screenshot::ContentService(listing);
    // Writes PNG with standard compression; the capture service inside the preparation below
    // differs from this one only in using the fastest.
    s.capture = screenshot::CaptureService(
        screenshot::ContentService(still_listing),
        std::make_shared<const screenshot::ScreenPixelWriter>(stills, screenshot::PngCompression::standard()));
    // The preparation gets listing and capture services of its own and does not go through
    // s.capture. Its last argument is a callback, so watch_repaints runs when the service asks for
    // it, not while the services are being built.
    s.capture_preparation = std::make_shared<const screenshot::DisplayFreezingPreparationService>(
        screenshot::ContentService(still_listing),
        screenshot::CaptureService(
            screenshot::ContentService(still_listing),
            std::make_shared<const screenshot::ScreenPixelWriter>(stills, screenshot::PngCompression::fastest())),
        parent_pid, [] { return linux_platform::watch_repaints(std::chrono::milliseconds(50), std::chrono::milliseconds(300)); });
    s.disk_capacity = std::make_shared<const recording::blocking::StatvfsDiskCapacityService>();
  }
  // Without braces the condition covers one statement only. A second one added below would be
  // compiled into every family's program, so it needs braces first.
  if constexpr (kFamilies.has(record))
    // The displays of a Wayland session as its frozen frames see them: its
    // recordings stream through the portal, not from Xwayland's root.
    s.recorder = std::make_shared<const recording::NativeRecordingService>(
        screenshot::ContentService(std::make_shared<const screenshot::ScreenListingSource>(
            std::make_shared<const linux_platform::StillFrameScreen>(x_screen))),
        linux_platform::recording_session_parts(x_screen, audio, cameras));
  if constexpr (kFamilies.has(devices)) {
    // One access object stands behind s.access and both the microphone and camera permissions; the
    // speech permission takes none.
    auto access = std::make_shared<const linux_platform::LinuxPlatformAccess>();
    s.access = access;
    s.microphone_permission = std::make_shared<const permissions::FoundMicrophonePermission>(access);
    s.camera_permission = std::make_shared<const permissions::FoundCameraPermission>(access);
    s.speech_permission = std::make_shared<const screenshot::OfflineSpeechPermissionService>();
    s.system_audio_sampler = std::make_shared<const recording::StreamSystemAudioSampler>(x_screen, audio);
    s.input_devices = std::make_shared<const recording::ListedInputDeviceService>(audio, cameras);
  }
  if constexpr (kFamilies.has(clipboard)) {
    s.clipboard = std::make_shared<const screenshot::SelectionClipboardService>(
        std::make_shared<const linux_platform::XcbClipboardOwner>());
    s.hdr_renderer = std::make_shared<const screenshot::hdr::ColorManagedHdrImageRenderer>();
  }
  if constexpr (kFamilies.has(share)) {
    // A factory instead of a finished service: the GTK chooser is made when the factory is called,
    // and the caller owns the result.
    s.make_share_service = []() -> std::unique_ptr<screenshot::ShareService> {
      return std::make_unique<screenshot::ChooserShareService>(linux_platform::make_gtk_share_chooser());
    };
  }
  if constexpr (kFamilies.has(text))
    s.text_recognition = std::make_shared<const screenshot::OfflineTextRecognitionService>(
        images, std::make_shared<const linux_platform::TesseractTextRecognizer>(),
        std::make_shared<const linux_platform::PangoSampleRenderer>());
  if constexpr (kFamilies.has(qr))
    s.qr_recognition = std::make_shared<const screenshot::OfflineQrRecognitionService>(
        images, std::make_shared<const linux_platform::ZbarQrDetector>());
  if constexpr (kFamilies.has(translation))
    s.translation = std::make_shared<const screenshot::OfflineTextTranslationService>(
        std::make_shared<const linux_platform::ApertiumTranslationEngine>(),
        std::make_shared<const linux_platform::Cld2LanguageDetector>());
  // Also true for the program that answers narration commands in full, since program_families
  // gives the media program both families.
  if constexpr (kFamilies.has(media)) {
    s.thumbnails = std::make_shared<const screenshot::MediaThumbnailService>();
    s.recovery = std::make_shared<const recording::MergingRecordingRecoveryService>(
        std::make_shared<const linux_platform::media::AvMergeMedia>());
    s.inspector = std::make_shared<const video_edit::VideoAssetInspector>(
        std::make_shared<const linux_platform::media::AvMediaProbe>());
    s.waveforms = std::make_shared<const media_exports::blocking::PeakAudioWaveformService>(
        std::make_shared<const linux_platform::media::AvMediaProbe>(),
        std::make_shared<const linux_platform::media::AvWaveformAudio>());
  }
  // The commands that carry a request file are prepare-narration, transcribe-captions and
  // export-edit, from the narration, captions and edit families. Media is named as well because
  // its program answers narration too.
  if constexpr (kFamilies.has_any(media, edit, captions, narration))
    s.request_file = std::make_shared<const video_edit::blocking::ExportsFolderRequestFile>();
  // Media must be tested before narration. The media program has both families, and with the order
  // reversed it would get the cache-only service and, on a miss, hand the command to its own
  // program again.
  if constexpr (kFamilies.has(media)) {
    s.narration = std::make_shared<const media_exports::blocking::LocalNarrationAudioService>(
        std::make_shared<const linux_platform::media::AvNarrationMedia>(),
        std::make_shared<const linux_platform::media::AvMediaProbe>());
  } else if constexpr (kFamilies.has(narration)) {
    // What the cache cannot answer runs whole in the media program.
    s.narration = std::make_shared<const media_exports::blocking::CacheHitNarrationAudioService>(
        [on_main_thread = s.on_main_thread] {
          on_main_thread([] { exec_kept_command_line(program_name(media)); });
          // Reached only when the hand-over comes back: a successful exec replaces the process and
          // the media program gives the answer. The failure therefore reports a program that could
          // not be started.
          return protocol::NativeFailure{protocol::UnexpectedError{"family program not started"}};
        });
  }
  if constexpr (kFamilies.has(edit)) {
    // The exporter gets a complete narration service of its own instead of s.narration, which is
    // empty in a program with the edit family alone.
    s.exporter = std::make_shared<const video_edit_exporter::blocking::LocalVideoEditExporter>(
        std::make_shared<const linux_platform::media::AvEditMedia>(),
        std::make_shared<const linux_platform::media::AvWrittenMediaReader>(),
        std::make_shared<const media_exports::blocking::LocalNarrationAudioService>(
            std::make_shared<const linux_platform::media::AvNarrationMedia>(),
            std::make_shared<const linux_platform::media::AvMediaProbe>()),
        recording::blocking::load_interaction_events);
    // Takes its encoder from the FFmpeg side and its reader from giflib, so a program with the
    // edit family needs both libraries.
    s.gif_exporter = std::make_shared<const media_exports::blocking::LocalGifExporter>(
        std::make_shared<const linux_platform::media::AvMediaProbe>(),
        std::make_shared<const linux_platform::media::AvGifEncoder>(),
        std::make_shared<const linux_platform::GiflibGifReader>());
  }
  // A program with captions alone gets this service, the request file reader and the fields set at
  // the top; the shared screen, audio, listing and decoder pointers all stay null for it.
  if constexpr (kFamilies.has(captions))
    s.captions = std::make_shared<const media_exports::ChunkedCaptionService>(
        std::make_shared<const linux_platform::media::AvCaptionAudio>(),
        linux_platform::pocketsphinx_recognizers(platform::kSpeechModelFolder));
  // The local pointers let go of their references here; an object lives on as long as a service or
  // callback in s still holds it.
  return s;
}

}  // namespace velmora::native::cli
