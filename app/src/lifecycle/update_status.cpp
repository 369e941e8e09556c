/*
 * Turns the update state into the JSON objects that leave the module. Both records take their
 * phase word from one table and write a missing optional value as null instead of leaving its key
 * out, so a reader finds the same keys in every phase.
 */
#include "lifecycle/update_status.h"

#include <array>

namespace velmora::lifecycle {

namespace {

// Indexed by the numeric value of UpdatePhase, so the order must match the enum: available is 4
// and picks the fifth word.
constexpr std::array<std::string_view, 9> kPhaseWords = {
    "disabled", "idle", "checking", "upToDate", "available", "downloading", "installing", "readyToRestart", "error"};

template <class T>
core::json::Json or_null(const std::optional<T>& value) {
  return value ? core::json::Json(*value) : core::json::Json(nullptr);
}

}  // namespace

std::string_view phase_word(UpdatePhase phase) { return kPhaseWords[static_cast<std::size_t>(phase)]; }

core::json::Json LifecycleStatus::to_json() const {
  core::json::Json out = core::json::Json::object();
  out["currentVersion"] = update.current_version;
  out["launchAtLogin"] = launch_at_login;
  out["channelAvailable"] = update.channel_available;
  out["updatePhase"] = phase_word(update.phase);
  out["lastCheckedAtMs"] = or_null(update.last_checked_at_ms);
  out["updateVersion"] = or_null(update.update_version);
  out["notes"] = or_null(update.notes);
  // The percentage is a uint8_t, usually an unsigned char, so it is widened to go out as a plain
  // number.
  out["progressPercent"] = update.progress_percent ? core::json::Json(static_cast<unsigned>(*update.progress_percent))
                                                   : core::json::Json(nullptr);
  out["errorMessage"] = or_null(update.error_message);
  return out;
}

core::json::Json UpdateProgress::to_json() const {
  core::json::Json out = core::json::Json::object();
  out["updatePhase"] = phase_word(phase);
  out["progressPercent"] = percent ? core::json::Json(static_cast<unsigned>(*percent)) : core::json::Json(nullptr);
  return out;
}

}  // namespace velmora::lifecycle
