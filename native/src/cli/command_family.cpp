#include "cli/command_family.h"

namespace velmora::native::cli {
namespace {

using enum CommandFamily;
namespace c = command;

struct FamilyOf {
  CommandFamily operator()(const c::List&) const { return screen; }
  CommandFamily operator()(const c::Capture&) const { return screen; }
  CommandFamily operator()(const c::PrepareCapture&) const { return screen; }
  CommandFamily operator()(const c::RecordingAvailableBytes&) const { return screen; }

  CommandFamily operator()(const c::Status&) const { return devices; }
  CommandFamily operator()(const c::MicrophoneStatus&) const { return devices; }
  CommandFamily operator()(const c::RequestMicrophonePermission&) const { return devices; }
  CommandFamily operator()(const c::CameraStatus&) const { return devices; }
  CommandFamily operator()(const c::RequestCameraPermission&) const { return devices; }
  CommandFamily operator()(const c::InteractionPermissionStatus&) const { return devices; }
  CommandFamily operator()(const c::RequestInteractionPermission&) const { return devices; }
  CommandFamily operator()(const c::SpeechPermissionStatus&) const { return devices; }
  CommandFamily operator()(const c::RequestSpeechPermission&) const { return devices; }
  CommandFamily operator()(const c::RecordingInputDevices&) const { return devices; }
  CommandFamily operator()(const c::SampleRecordingSystemAudio&) const { return devices; }

  CommandFamily operator()(const c::Copy&) const { return clipboard; }
  CommandFamily operator()(const c::CopyFile&) const { return clipboard; }
  CommandFamily operator()(const c::CopyHdr&) const { return clipboard; }
  CommandFamily operator()(const c::RenderHdr&) const { return clipboard; }

  CommandFamily operator()(const c::Share&) const { return share; }

  CommandFamily operator()(const c::RecognizeText&) const { return text; }
  CommandFamily operator()(const c::WarmTextRecognition&) const { return text; }
  CommandFamily operator()(const c::RecognizeQr&) const { return qr; }
  CommandFamily operator()(const c::TranslateText&) const { return translation; }

  CommandFamily operator()(const c::Thumbnail&) const { return media; }
  CommandFamily operator()(const c::InspectEditSource&) const { return media; }
  CommandFamily operator()(const c::AudioWaveform&) const { return media; }
  CommandFamily operator()(const c::PrepareNarrationFile&) const { return narration; }
  CommandFamily operator()(const c::RecoverRecording&) const { return media; }

  CommandFamily operator()(const c::ExportEdit&) const { return edit; }
  CommandFamily operator()(const c::ExportEditFile&) const { return edit; }
  CommandFamily operator()(const c::ExportGif&) const { return edit; }

  CommandFamily operator()(const c::TranscribeCaptions&) const { return captions; }
  CommandFamily operator()(const c::Record&) const { return record; }
};

}  // namespace

CommandFamily family_of(const NativeCommand& command) { return std::visit(FamilyOf{}, command); }

std::optional<CommandFamily> family_of(std::span<const std::string> arguments) {
  if (arguments.size() == 1 && arguments[0] == "capture-worker") return screen;
  auto command = parse_command(arguments);
  if (!command) return std::nullopt;
  return family_of(*command);
}

std::span<const EnvironmentDefault> environment_defaults(CommandFamily family) {
  static constexpr EnvironmentDefault kText[] = {{"OMP_THREAD_LIMIT", "1"}};
  if (family == text) return kText;
  return {};
}

std::string program_name(CommandFamily family) {
  switch (family) {
    case screen: return "velmora-native";
    case devices: return "velmora-native-devices";
    case clipboard: return "velmora-native-clipboard";
    case share: return "velmora-native-share";
    case text: return "velmora-native-text";
    case qr: return "velmora-native-qr";
    case translation: return "velmora-native-translation";
    case media: return "velmora-native-media";
    case narration: return "velmora-native-narration";
    case edit: return "velmora-native-edit";
    case captions: return "velmora-native-captions";
    case record: return "velmora-native-record";
  }
  return "velmora-native";
}

}  // namespace velmora::native::cli
