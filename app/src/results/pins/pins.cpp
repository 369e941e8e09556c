/*
 * Computes the ids, sizes, opacity and control texts of pinned screenshot windows from values
 * passed in, and keeps no state between calls. Sizes pass through a chain: image_size makes pixel
 * counts usable as divisors, base_size fits them to the default box, and zoom_size combines that
 * base with the current size and the work area. Ids are built and taken apart in pairs, pin_label
 * with pin_id and control_id with parse_control_id, so a change to one side of a pair has to be
 * made to the other.
 */
#include "results/pins/pins.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "core/uuid.h"
#include "shell/native_texts.h"

namespace velmora::results::pins {

namespace {

constexpr double kFitWidth = 720;
constexpr double kFitHeight = 700;
constexpr double kMinimumWidth = 160;
constexpr double kMinimumHeight = 120;
constexpr double kZoomStep = 1.25;

// Indexed by shell::NativeLanguage.
constexpr std::array<PinControlLabels, 5> kLabels{{
    {"Opacity", "Zoom Out", "Zoom In", "Reset Size", "Ignore Mouse", "Hide All Pins", "Restore All Pins", "Close Pin"},
    {"透明度", "缩小", "放大", "适合窗口", "鼠标穿透", "隐藏所有贴图", "恢复所有贴图", "关闭贴图"},
    {"不透明度", "縮小", "拡大", "サイズをリセット", "マウスを透過", "すべてのピンを隠す", "すべてのピンを復元",
     "ピンを閉じる"},
    {"Opacité", "Réduire", "Agrandir", "Réinitialiser la taille", "Ignorer la souris", "Masquer toutes les épingles",
     "Restaurer toutes les épingles", "Fermer l'épingle"},
    {"Opacidad", "Reducir", "Ampliar", "Restablecer tamaño", "Ignorar el ratón", "Ocultar todas las capturas fijadas",
     "Restaurar todas las capturas fijadas", "Cerrar captura fijada"},
}};

bool usable(double value) { return std::isfinite(value) && value > 0; }

}  // namespace

bridge::CommandError pin_error() {
  return bridge::CommandError(bridge::PublicErrorCode::output_failed, "The pinned screenshot could not be opened.",
                                true);
}

// Writing the parsed UUID back and comparing refuses spellings that parse but are not canonical,
// so one item cannot answer to two labels. A control id also begins with "pin-", but "control:..."
// is no UUID and is refused here.
std::expected<std::string, bridge::CommandError> pin_id(std::string_view label) {
  if (label.size() <= kLabelPrefix.size() || !label.starts_with(kLabelPrefix)) return std::unexpected(pin_error());
  std::string_view candidate = label.substr(kLabelPrefix.size());
  auto parsed = core::Uuid::parse(candidate);
  if (!parsed || parsed->to_string() != candidate) return std::unexpected(pin_error());
  return std::string(candidate);
}

std::string pin_label(std::string_view id) { return std::string(kLabelPrefix) + std::string(id); }

std::string pin_route(std::string_view id) { return "index.html?view=pin&historyId=" + std::string(id); }

// The floor of 1 keeps the divisions in base_size defined: 0 x 300 pixels becomes 1 x 300.
Size image_size(std::uint32_t width_pixels, std::uint32_t height_pixels) {
  return {static_cast<double>(std::max<std::uint32_t>(width_pixels, 1)),
          static_cast<double>(std::max<std::uint32_t>(height_pixels, 1))};
}

Size base_size(Size image) {
  // The 1.0 in the list stops small images from growing. For 1440 x 700 the factors are 0.5, 1 and
  // 1, which gives 720 x 350.
  double factor = std::min({kFitWidth / image.width, kFitHeight / image.height, 1.0});
  return {image.width * factor, image.height * factor};
}

// A base smaller than the usual minimum is its own minimum, side by side: 100 x 300 gives 100 x
// 120.
Size minimum_size(Size base) { return {std::min(base.width, kMinimumWidth), std::min(base.height, kMinimumHeight)}; }

bool is_zoom_action(std::string_view action) { return action == "in" || action == "out" || action == "fit"; }

std::expected<Size, bridge::CommandError> zoom_size(std::string_view action, Size current, Size base,
                                                      Size work_area) {
  // These values become divisors and limits below, so zero, negative, infinite and NaN sizes are
  // refused first.
  for (double value : {current.width, current.height, base.width, base.height, work_area.width, work_area.height}) {
    if (!usable(value)) return std::unexpected(pin_error());
  }
  Size candidate;
  if (action == "in") candidate = {current.width * kZoomStep, current.height * kZoomStep};
  else if (action == "out") candidate = {current.width / kZoomStep, current.height / kZoomStep};
  else if (action == "fit") candidate = base;
  else return std::unexpected(pin_error());
  double largest = std::min(work_area.width / candidate.width, work_area.height / candidate.height);
  Size minimum = minimum_size(base);
  double smallest = std::max(minimum.width / candidate.width, minimum.height / candidate.height);
  // One factor for both sides keeps the proportions. Zooming 160 x 120 out gives 128 x 96; with a
  // minimum of 160 x 120 the factor is 1.25 and the size returns to 160 x 120. The work area limit
  // is applied last, so it wins when both limits cannot be met.
  double factor = std::min(std::max(smallest, 1.0), largest);
  return Size{candidate.width * factor, candidate.height * factor};
}

std::optional<double> opacity_of(std::string_view action) {
  if (action == "opacity-25") return 0.25;
  if (action == "opacity-50") return 0.5;
  if (action == "opacity-75") return 0.75;
  if (action == "opacity-100") return 1.0;
  return std::nullopt;
}

std::string control_id(std::string_view id, std::string_view action) {
  return std::string(kControlPrefix) + std::string(id) + ":" + std::string(action);
}

std::optional<ControlId> parse_control_id(std::string_view text) {
  if (text.size() < kControlPrefix.size() || !text.starts_with(kControlPrefix)) return std::nullopt;
  std::string_view rest = text.substr(kControlPrefix.size());
  // The first colon ends the pin id, so later colons stay in the action: "a:b:c" after the prefix
  // gives "a" and "b:c".
  std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return ControlId{};
  return ControlId{std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1))};
}

const PinControlLabels& control_labels(settings::Language language) {
  auto index = static_cast<std::size_t>(shell::native_language(language));
  // An index beyond the table falls back to the first entry, the English texts.
  return kLabels[index < kLabels.size() ? index : 0];
}

}  // namespace velmora::results::pins
