/*
 * Gives each lifecycle error two texts: a short one for logs and a public answer with a code and a
 * full sentence for the commands. The two mappings are separate switches, so a new enumerator
 * needs a case in both; otherwise it ends at the generic text after the switch.
 */
#include "lifecycle/lifecycle_error.h"

#include "settings/login_item.h"

namespace velmora::lifecycle {

namespace {

// One text serves the LoginItem case and the fallback, so both give the same public answer.
constexpr std::string_view kLifecycleUnavailable = settings::kLoginItemUnavailable;

}  // namespace

std::string_view message(LifecycleError error) {
  switch (error) {
    case LifecycleError::LoginItem: return "lifecycle state is unavailable";
    case LifecycleError::ConfirmationMissing: return "update confirmation is missing";
    case LifecycleError::OperationInProgress: return "another update operation is in progress";
    case LifecycleError::NoPendingUpdate: return "no update is pending";
    case LifecycleError::InstallationFailed: return "update installation failed";
    case LifecycleError::RecordingBusy: return "a recording or video export is active";
  }
  return "lifecycle failure";
}

bridge::CommandError to_public_error(LifecycleError error) {
  using bridge::PublicErrorCode;
  switch (error) {
    case LifecycleError::LoginItem:
      return {PublicErrorCode::lifecycle_unavailable, std::string(kLifecycleUnavailable), true};
    case LifecycleError::ConfirmationMissing:
      return {PublicErrorCode::update_unavailable, "Update installation requires explicit confirmation.", true};
    case LifecycleError::OperationInProgress:
      return {PublicErrorCode::update_unavailable, "Another update operation is already in progress.", true};
    // These two differ only in the log text: the public answer is the same whether nothing was
    // pending or the installation failed.
    case LifecycleError::NoPendingUpdate:
    case LifecycleError::InstallationFailed:
      return {PublicErrorCode::update_unavailable, "A signed update is not currently available.", true};
    case LifecycleError::RecordingBusy:
      return {PublicErrorCode::recording_busy, "Finish the active recording or video export before restarting.", true};
  }
  return {PublicErrorCode::lifecycle_unavailable, std::string(kLifecycleUnavailable), true};
}

}  // namespace velmora::lifecycle
