/*
 * Maps speech authorization to the permission status and turns a callback-style request into a
 * blocking call. The offline service sends its probe result through this same path, where a
 * decided status returns at once and the request is never started.
 */
#include "screenshot/speech_authorization.h"

#include <future>

#include "platform/speech_model_probe.h"

namespace velmora::native::screenshot {

models::PermissionStatus to_permission(SpeechAuthorization status) {
  // There is no default case: a value outside the enumerators, such as 7, matches nothing and
  // falls through to restricted.
  switch (status) {
    case SpeechAuthorization::authorized: return models::PermissionStatus::granted;
    case SpeechAuthorization::denied: return models::PermissionStatus::denied;
    case SpeechAuthorization::notDetermined: return models::PermissionStatus::notDetermined;
    case SpeechAuthorization::restricted: break;
  }
  return models::PermissionStatus::restricted;
}

SpeechAuthorization request_authorization(const SpeechAuthorizationRequest& request) {
  // Shared because std::function needs a copyable callable and a promise can only be moved. It
  // also keeps the promise alive while another thread is still finishing set_value.
  auto answer = std::make_shared<std::promise<SpeechAuthorization>>();
  auto status = answer->get_future();
  // The completion has to be called exactly once: a second call makes set_value throw, and without
  // a call get() keeps waiting.
  request([answer](SpeechAuthorization s) { answer->set_value(s); });
  return status.get();
}

models::PermissionStatus request_speech_permission(SpeechAuthorization current,
                                                   const SpeechAuthorizationRequest& request) {
  if (current != SpeechAuthorization::notDetermined) return to_permission(current);
  return to_permission(request_authorization(request));
}

// Whatever the probe reports other than granted becomes restricted, so denied and notDetermined
// never come from here.
SpeechAuthorization offline_speech_authorization() {
  return platform::speech_status() == models::PermissionStatus::granted ? SpeechAuthorization::authorized
                                                                               : SpeechAuthorization::restricted;
}

models::PermissionStatus OfflineSpeechPermissionService::request() const {
  // Never undecided here, so the request below only answers the status again.
  return request_speech_permission(offline_speech_authorization(),
                                   [](auto complete) { complete(offline_speech_authorization()); });
}

}  // namespace velmora::native::screenshot
