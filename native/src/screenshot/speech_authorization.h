#pragma once
// The speech-recognition authorization and its mapping to PermissionStatus.
// Linux has no such authorization: the offline recogniser's presence stands
// in for it, so the status is never undecided and nothing ever prompts.

#include <functional>

#include "models/capture_model.h"
#include "screenshot/speech_permission_service.h"

namespace velmora::native::screenshot {

// A system status; values outside the four named ones may arrive.
enum class SpeechAuthorization : int { notDetermined = 0, denied = 1, restricted = 2, authorized = 3 };

models::PermissionStatus to_permission(SpeechAuthorization status);

// Starts a callback-style request; calls the completion exactly once, from
// any thread.
using SpeechAuthorizationRequest = std::function<void(std::function<void(SpeechAuthorization)>)>;

// Waits, without a time limit, for the request's completion.
SpeechAuthorization request_authorization(const SpeechAuthorizationRequest& request);

// Asks only while undecided; a decided status is answered without a request.
models::PermissionStatus request_speech_permission(SpeechAuthorization current,
                                                   const SpeechAuthorizationRequest& request);

// authorized when the en-US model of the offline recogniser is installed,
// restricted otherwise.
SpeechAuthorization offline_speech_authorization();

class OfflineSpeechPermissionService final : public SpeechPermissionService {
 public:
  models::PermissionStatus request() const override;
};

}  // namespace velmora::native::screenshot
