// One valid and one invalid argument set for every command: the valid set
// reaches the body, the invalid one is refused before it with the shell's plain
// text naming the first bad key.

#include <gtest/gtest.h>

#include <set>

#include "bridge_harness.h"
#include "settings/app_settings.h"

namespace velmora::commands {
namespace {

using core::json::Json;
using testing::BridgeHarness;
using testing::text_of;

struct Row {
  const char* name;
  const char* valid;    // JSON text; "$name" placeholders are expanded
  const char* invalid;  // JSON text, or nullptr when refused by a missing managed state
  const char* bad_key;  // the key the refusal names; nullptr when no set can be refused
};

// clang-format off
const Row kRows[] = {
    // Capture session and overlays.
    {"begin_capture", "{}", nullptr, nullptr},
    {"begin_text_capture", "{}", nullptr, nullptr},
    {"begin_recording", "{}", nullptr, nullptr},
    {"capture_warm_ready", "{}", nullptr, nullptr},
    {"capture_warm_bound", "{}", nullptr, nullptr},
    {"capture_overlay_ready", R"({"captureSessionId":"c","displayId":"1"})", R"({"captureSessionId":"c"})", "displayId"},
    {"activate_capture_display", R"({"displayId":"1","activationToken":5})", R"({"displayId":"1","activationToken":-1})", "activationToken"},
    {"capture_context", "{}", nullptr, "state"},
    {"refresh_capture_context", "{}", nullptr, "state"},
    {"resolve_drag_elements", R"({"request":$drag})", R"({"request":{"schemaVersion":1,"captureSessionId":"c","displayId":"1","anchor":{"x":0,"y":0},"point":{"x":1,"y":1},"extra":1}})", "request"},
    {"capture_frozen_target", R"({"captureSessionId":"c","request":$req,"operationId":"o"})", R"({"captureSessionId":"c","request":{"kind":"circle","displayId":"1","rectPoints":$rect},"operationId":"o"})", "request"},
    {"capture_target", R"({"request":$req,"operationId":"o"})", R"({"request":$req})", "operationId"},
    {"retain_capture_overlay", R"({"displayId":"1"})", R"({"displayId":1})", "displayId"},
    {"capture_editor_ready", "{}", nullptr, nullptr},
    {"update_capture_editor_hit_regions", R"({"input":{"version":1,"revision":2,"regions":[$rect]}})", R"({"input":{"version":1,"revision":2,"regions":[],"extra":true}})", "input"},
    {"close_capture_overlays", "{}", nullptr, nullptr},
    {"show_coordinator", "{}", nullptr, nullptr},
    // Capture tools.
    {"begin_scrolling_capture", R"({"request":$req,"displayId":"1"})", R"({"request":$req,"displayId":"1","sourceSessionId":3})", "sourceSessionId"},
    {"capture_scrolling_frame", R"({"scrollSessionId":"s"})", "{}", "scrollSessionId"},
    {"settle_scrolling_frame", R"({"scrollSessionId":"s","frameSessionId":"f","accepted":true})", R"({"scrollSessionId":"s","frameSessionId":"f","accepted":"true"})", "accepted"},
    {"step_scrolling_capture", R"({"scrollSessionId":"s","direction":"up"})", R"({"scrollSessionId":"s","direction":"left"})", "direction"},
    {"finish_scrolling_capture", R"({"scrollSessionId":"s","pngBytes":[137,80,78,71]})", R"({"scrollSessionId":"s","pngBytes":"$b64"})", "pngBytes"},
    {"cancel_scrolling_capture", R"({"scrollSessionId":"s"})", "{}", "scrollSessionId"},
    {"recognize_capture_text", R"({"sessionId":"s","language":"en"})", R"({"sessionId":"s","language":1})", "language"},
    {"capture_translation_pairs", "{}", nullptr, nullptr},
    {"copy_capture_text", R"({"sessionId":"s","resultId":"r","lineBreaks":"join"})", R"({"sessionId":"s","resultId":"r","lineBreaks":"wrap"})", "lineBreaks"},
    {"translate_capture_text", R"({"sessionId":"s","resultId":"r","requestId":"q","sourceLanguage":"en","targetLanguage":"fr"})", R"({"sessionId":"s","resultId":"r","requestId":"q","sourceLanguage":"en"})", "targetLanguage"},
    {"cancel_capture_translation", R"({"sessionId":"s","requestId":"q"})", R"({"sessionId":"s"})", "requestId"},
    {"open_translation_settings", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"recognize_capture_qr", R"({"sessionId":"s"})", R"({"sessionId":null})", "sessionId"},
    {"copy_capture_qr", R"({"sessionId":"s","resultId":"r"})", R"({"resultId":"r"})", "sessionId"},
    {"open_capture_qr", R"({"sessionId":"s","resultId":"r"})", R"({"sessionId":"s"})", "resultId"},
    // Capture results and output.
    {"frozen_capture", R"({"captureSessionId":"c","displayId":"1"})", R"({"captureSessionId":"c"})", "displayId"},
    {"release_frozen_captures", R"({"captureSessionId":"c"})", "{}", "captureSessionId"},
    {"cancel_capture", R"({"operationId":"o"})", R"({"operationId":1})", "operationId"},
    {"copy_pixel_color", R"({"value":"#FFFFFF"})", "{}", "value"},
    {"default_output_name", R"({"format":"png"})", R"({"format":true})", "format"},
    {"copy_result", R"({"sessionId":"s","pngBytes":"$b64"})", R"({"sessionId":"s","pngBytes":"iVBORw0KGgo"})", "pngBytes"},
    {"save_result", R"({"sessionId":"s","bytes":"$b64","format":"png","destination":"/tmp/a.png"})", R"({"sessionId":"s","bytes":"$b64","format":"png","destination":5})", "destination"},
    {"share_result", R"({"sessionId":"s","pngBytes":[1,2]})", R"({"sessionId":"s","pngBytes":[1,256]})", "pngBytes"},
    {"complete_copied_session", R"({"sessionId":"s","pngBytes":"$b64","project":{"projectJson":"{}","sourceBytes":null}})", R"({"sessionId":"s","pngBytes":"$b64","project":{"sourceBytes":"$b64"}})", "project"},
    {"retry_screenshot_history", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"finish_session", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"cancel_session", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"take_coordinator_notice", "{}", nullptr, "state"},
    {"pending_workflow", "{}", nullptr, "state"},
    {"request_permission_restart", R"({"workflow":"screenshot"})", "{}", "workflow"},
    {"restart_app", "{}", nullptr, "state"},
    // Result delivery.
    {"history_finder_metadata", R"({"id":"i"})", "{}", "id"},
    {"update_history_finder_metadata", R"({"id":"i","metadata":{"schemaVersion":1,"tags":["a"],"comment":""}})", R"({"id":"i","metadata":{"schemaVersion":1,"tags":["a"]}})", "metadata"},
    {"quick_look_history_item", R"({"id":"i"})", "{}", "id"},
    {"drag_history_item", R"({"id":"i","origin":$origin})", R"({"id":"i","origin":{"schemaVersion":1,"x":1,"viewportWidth":9,"viewportHeight":9}})", "origin"},
    {"drag_history_items", R"({"ids":["i"],"origin":$origin})", R"({"ids":"i","origin":$origin})", "ids"},
    {"drag_screenshot_result", R"({"sessionId":"s","pngBytes":"$b64","origin":$origin})", R"({"sessionId":"s","pngBytes":"$b64"})", "origin"},
    {"start_current_application_drag", R"({"origin":$origin})", R"({"origin":{"schemaVersion":-1,"x":1,"y":1,"viewportWidth":9,"viewportHeight":9}})", "origin"},
    {"reveal_current_application", "{}", nullptr, nullptr},
    {"pin_result", R"({"sessionId":"s","pngBytes":"$b64"})", R"({"sessionId":"s"})", "pngBytes"},
    {"adjust_pin_zoom", R"({"direction":"in"})", R"({"direction":1})", "direction"},
    {"show_pin_controls", "{}", nullptr, nullptr},
    {"prepare_hdr_image", R"({"sessionId":"s","requestId":"q","sdrBytes":"$b64","maskBytes":[0],"project":{"projectJson":"{}"},"format":"heic"})", R"({"sessionId":"s","requestId":"q","sdrBytes":"$b64","maskBytes":[0],"project":{"projectJson":"{}"},"format":"tiff"})", "format"},
    {"cancel_hdr_image", R"({"sessionId":"s","requestId":"q"})", R"({"sessionId":"s"})", "requestId"},
    {"save_hdr_image", R"({"sessionId":"s","resultId":"r","destination":"/tmp/a.heic"})", R"({"sessionId":"s","resultId":"r"})", "destination"},
    {"share_hdr_image", R"({"sessionId":"s","resultId":"r"})", R"({"sessionId":"s"})", "resultId"},
    {"copy_hdr_image", R"({"sessionId":"s","resultId":"r"})", R"({"sessionId":"s"})", "resultId"},
    {"show_hdr_preview", R"({"sessionId":"s","resultId":"r","rect":$rect})", R"({"sessionId":"s","resultId":"r","rect":{"x":0}})", "rect"},
    // Capture history.
    {"query_history", R"({"query":{"favoritesOnly":false,"limit":50}})", R"({"query":{"favoritesOnly":false}})", "query"},
    {"history_item", R"({"id":"i"})", "{}", "id"},
    {"favorite_history_item", R"({"id":"i","favorite":true})", R"({"id":"i"})", "favorite"},
    {"rename_history_item", R"({"id":"i","title":"t"})", R"({"id":"i"})", "title"},
    {"delete_history_item", R"({"id":"i","deleteFile":false})", R"({"id":"i"})", "deleteFile"},
    {"delete_history_items", R"({"requests":[{"id":"i","deleteFile":true,"other":1}]})", R"({"requests":[{"id":"i","deleteFile":true},{"id":"j"}]})", "requests"},
    {"open_history_item", R"({"id":"i"})", "{}", "id"},
    {"reveal_history_item", R"({"id":"i"})", "{}", "id"},
    {"reedit_history_item", R"({"id":"i"})", "{}", "id"},
    {"prepare_history_screenshot_edit", R"({"id":"i"})", "{}", "id"},
    {"copy_history_item", R"({"id":"i"})", "{}", "id"},
    {"ensure_history_thumbnail", R"({"id":"i"})", "{}", "id"},
    // Recording control.
    {"cancel_recording", R"({"sessionId":"s"})", R"({"sessionId":1})", "sessionId"},
    {"copy_recording_file", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"default_recording_name", "{}", nullptr, "state"},
    {"discard_recording", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"discard_recoverable_recording", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"ensure_recording_history", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"export_capture_folder", R"({"sessionId":"s","parentDirectory":"/tmp"})", R"({"sessionId":"s"})", "parentDirectory"},
    {"hide_recording_controls", "{}", nullptr, nullptr},
    {"list_recoverable_recordings", "{}", nullptr, "state"},
    {"mark_recording", R"({"sessionId":"s","kind":"chapter","label":"Intro"})", R"({"sessionId":"s","kind":"bookmark"})", "kind"},
    {"pause_recording", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"prepare_recording_retake", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"recording_available_bytes", "{}", nullptr, "state"},
    {"recording_input_devices", "{}", nullptr, "state"},
    {"recording_markers", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"recording_rejected_ranges", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"recording_status", "{}", nullptr, "state"},
    {"recover_recording", R"({"sessionId":"s","destination":"/tmp/r.mp4"})", R"({"sessionId":"s"})", "destination"},
    {"remove_recording_marker", R"({"sessionId":"s","markerId":"m"})", R"({"sessionId":"s"})", "markerId"},
    {"resume_recording", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"sample_recording_system_audio", R"({"displayId":"1"})", "{}", "displayId"},
    {"save_recording", R"({"sessionId":"s","destination":"/tmp/r.mp4"})", R"({"sessionId":"s"})", "destination"},
    {"share_recording_file", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"start_recording", R"({"request":$req,"settings":{}})", R"({"request":$req,"settings":[]})", "settings"},
    {"stop_recording", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"take_recording_cancel_request", "{}", nullptr, nullptr},
    {"undo_recording_retake", R"({"sessionId":"s","rangeId":"r"})", R"({"sessionId":"s"})", "rangeId"},
    // Video editor.
    {"cancel_video_captions", R"({"sessionId":"s","operationId":"o"})", R"({"sessionId":"s"})", "operationId"},
    {"cancel_video_narration", R"({"sessionId":"s","operationId":"o"})", R"({"sessionId":"s"})", "operationId"},
    {"cancel_video_versions", R"({"sessionId":"s","operationId":"o"})", R"({"sessionId":"s"})", "operationId"},
    {"default_gif_export_name", "{}", nullptr, "state"},
    {"default_video_export_name", "{}", nullptr, "state"},
    {"export_video_captions", R"({"sessionId":"s","project":$project,"destination":"/tmp/a.srt"})", R"({"sessionId":"s","project":"p","destination":"/tmp/a.srt"})", "project"},
    {"export_video_project", R"({"sessionId":"s","project":$project,"destination":"/tmp/a.mp4"})", R"({"sessionId":"s","operationId":5,"project":$project,"destination":"/tmp/a.mp4"})", "operationId"},
    {"export_video_project_gif", R"({"sessionId":"s","operationId":null,"project":$project,"destination":"/tmp/a.gif"})", R"({"sessionId":"s","project":$project})", "destination"},
    {"export_video_versions", R"({"sessionId":"s","operationId":"o","project":$project,"destination":"/tmp/v","onProgress":{"__channel":1}})", R"({"sessionId":"s","operationId":"o","project":$project,"destination":"/tmp/v","onProgress":"c"})", "onProgress"},
    {"generate_video_auto_focus", R"({"sessionId":"s","project":$project,"scale":2,"followCursor":true})", R"({"sessionId":"s","project":$project,"scale":"2","followCursor":true})", "scale"},
    {"generate_video_captions", R"({"sessionId":"s","operationId":"o","project":$project,"language":"en-US","role":"mixed"})", R"({"sessionId":"s","operationId":"o","project":$project,"language":"en-US"})", "role"},
    {"load_video_audio_waveform", R"({"sessionId":"s","sampleCount":256})", R"({"sessionId":"s","sampleCount":2.5})", "sampleCount"},
    {"load_video_interaction_events", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"load_video_project", R"({"sessionId":"s"})", "{}", "sessionId"},
    {"prepare_video_narration", R"({"sessionId":"s","operationId":"o","project":$project})", R"({"sessionId":"s","operationId":"o"})", "project"},
    {"render_video_project_copy", R"({"sessionId":"s","project":$project})", R"({"project":$project})", "sessionId"},
    {"save_video_project", R"({"sessionId":"s","project":$project})", R"({"sessionId":"s"})", "project"},
    {"share_video_project", R"({"sessionId":"s","project":$project})", R"({"sessionId":"s"})", "project"},
    // Settings, permissions and updates.
    {"camera_status", "{}", nullptr, "state"},
    {"check_for_updates", "{}", nullptr, "state"},
    {"get_app_settings", "{}", nullptr, "state"},
    {"install_update", R"({"confirmed":false})", R"({"confirmed":"yes"})", "confirmed"},
    {"interaction_permission_status", "{}", nullptr, "state"},
    {"launch_at_login_status", "{}", nullptr, "state"},
    {"lifecycle_status", "{}", nullptr, "state"},
    {"microphone_status", "{}", nullptr, "state"},
    {"open_accessibility_settings", "{}", nullptr, nullptr},
    {"open_camera_settings", "{}", nullptr, nullptr},
    {"open_input_monitoring_settings", "{}", nullptr, nullptr},
    {"open_microphone_settings", "{}", nullptr, nullptr},
    {"open_screen_recording_settings", "{}", nullptr, nullptr},
    {"open_speech_recognition_settings", "{}", nullptr, nullptr},
    {"request_accessibility_permission", "{}", nullptr, "requests"},
    {"request_camera_permission", "{}", nullptr, "state"},
    {"request_interaction_permission", "{}", nullptr, "state"},
    {"request_microphone_permission", "{}", nullptr, "state"},
    {"request_screen_permission", "{}", nullptr, "state"},
    {"request_speech_permission", "{}", nullptr, "state"},
    {"save_app_settings", R"({"settings":$settings})", R"({"settings":{"theme":"dark"}})", "settings"},
    {"screen_capture_status", "{}", nullptr, "state"},
    {"set_launch_at_login", R"({"enabled":true})", R"({"enabled":1})", "enabled"},
    {"speech_permission_status", "{}", nullptr, "state"},
    // Application shell.
    {"copy_automation_url", R"({"url":"velmora://capture"})", "{}", "url"},
    {"diagnostic_summary", "{}", nullptr, "state"},
    {"export_diagnostics", R"({"destination":"/tmp/d.json"})", "{}", "destination"},
    {"interactive_window_ready", R"({"token":"t","dark":true})", R"({"token":"t"})", "dark"},
    {"maintenance_report", "{}", nullptr, "state"},
    {"open_feedback_email", "{}", nullptr, nullptr},
    {"record_editor_playback", R"({"durationMs":1000,"presentedFrames":30})", R"({"durationMs":1000,"presentedFrames":-3})", "presentedFrames"},
    {"record_screenshot_to_editor", R"({"durationMs":10})", R"({"durationMs":1.5})", "durationMs"},
    {"show_history", "{}", nullptr, nullptr},
    {"show_recovery_center", "{}", nullptr, nullptr},
    {"show_settings", "{}", nullptr, nullptr},
    // The bridge's own answers.
    {"accessibility_status", "{}", nullptr, nullptr},
    {"active_capture_context", "{}", nullptr, "state"},
    {"desktop_capabilities", "{}", nullptr, nullptr},
    {"global_shortcut_bindings", "{}", nullptr, "state"},
    {"hdr_canvas_supported", "{}", nullptr, nullptr},
    {"hdr_supported", "{}", nullptr, nullptr},
    {"shortcut_status", "{}", nullptr, "state"},
};
// clang-format on

Json expand(std::string text) {
  const std::pair<std::string, std::string> placeholders[] = {
      {"$req", R"({"kind":"region","displayId":"1","rectPoints":{"x":0,"y":0,"width":10,"height":10},"note":"ignored"})"},
      {"$rect", R"({"x":0,"y":0,"width":10,"height":10})"},
      {"$drag", R"({"schemaVersion":1,"captureSessionId":"c","displayId":"1","anchor":{"x":0,"y":0},"point":{"x":1,"y":1}})"},
      {"$origin", R"({"schemaVersion":1,"x":1,"y":2,"viewportWidth":100,"viewportHeight":80})"},
      {"$project", R"({"schemaVersion":2,"revision":1})"},
      {"$b64", "iVBORw0KGgo="},
      {"$settings", settings::write_app_settings(settings::AppSettings{}).value()},
  };
  for (const auto& [from, to] : placeholders) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return core::json::parse_strict(text).value();
}

TEST(CommandArguments, EveryCommandDecodesAValidSetAndRefusesAnInvalidOne) {
  BridgeHarness registered;
  registered.register_state();
  registered.register_requests();
  BridgeHarness unregistered;

  std::set<std::string_view> covered;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(covered.insert(row.name).second) << "listed twice";

    auto accepted = registered.call(row.name, expand(row.valid));
    // Decoding succeeded when the answer is a value or a body's error record
    // (the readiness handshake and the translation commands reject with bare
    // words of their own).
    const std::set<std::string_view> translation_commands = {"translate_capture_text", "cancel_capture_translation",
                                                             "open_translation_settings"};
    bool body_word = (row.name == std::string_view("interactive_window_ready") &&
                      accepted.reply.value == Json("windowReadyInvalid")) ||
                     (translation_commands.contains(row.name) && accepted.reply.value == Json("invalidSession"));
    EXPECT_FALSE(!accepted.reply.ok && accepted.reply.value.is_string() && !body_word) << text_of(accepted.reply);

    if (row.bad_key == nullptr) continue;
    std::string key = row.bad_key;
    auto refused = row.invalid ? registered.call(row.name, expand(row.invalid)) : unregistered.call(row.name);
    ASSERT_FALSE(refused.reply.ok);
    ASSERT_TRUE(refused.reply.value.is_string()) << refused.reply.value.dump();
    std::string text = text_of(refused.reply);
    if (row.invalid) {
      EXPECT_EQ(text.rfind("invalid args `" + key + "` for command `" + row.name + "`: ", 0), 0u) << text;
    } else {
      EXPECT_NE(text.find("`" + key + "`"), std::string::npos) << text;
      EXPECT_NE(text.find("not managed"), std::string::npos) << text;
    }
  }
  for (const CommandEntry* entry : command_table()) EXPECT_TRUE(covered.contains(entry->name)) << entry->name;
  EXPECT_EQ(covered.size(), kCommandCount);
}

}  // namespace
}  // namespace velmora::commands
