// The helper with its recogniser held to the caption tests' grammar, for tests
// only: everything else is the shipped helper.
#include "cli/native_main.h"
#include "linux/media/av_caption_audio.h"
#include "linux/pocketsphinx_recognizer.h"
#include "media_exports/chunked_caption_service.h"
#include "platform/speech_model_probe.h"

int main(int argc, char** argv) {
  using namespace velmora::native;
  cli::native_main(argc, argv, [] {
    cli::NativeServices services = cli::NativeCli::with_defaults().services();
    services.captions = std::make_shared<const media_exports::ChunkedCaptionService>(
        std::make_shared<const linux_platform::media::AvCaptionAudio>(),
        linux_platform::pocketsphinx_recognizers(platform::kSpeechModelFolder, VELMORA_CAPTION_GRAMMAR));
    return cli::NativeCli(std::move(services));
  });
}
