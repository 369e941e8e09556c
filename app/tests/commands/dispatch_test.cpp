#include "commands/dispatch.h"

#include <gtest/gtest.h>

#include <set>

#include "bridge_harness.h"

namespace velmora::commands {
namespace {

using core::json::Json;
using testing::BridgeHarness;
using testing::not_available_json;
using testing::text_of;

// The command set as the page-facing contract lists it.
const std::vector<std::string_view> kSyncCommands = {
    "accessibility_status", "active_capture_context", "desktop_capabilities", "global_shortcut_bindings",
    "hdr_canvas_supported",
    "hdr_supported", "shortcut_status", "activate_capture_display", "cancel_capture",
    "cancel_capture_translation", "cancel_scrolling_capture", "cancel_session", "capture_translation_pairs",
    "capture_warm_bound",
    "close_capture_overlays", "default_output_name", "finish_scrolling_capture", "finish_session",
    "frozen_capture", "pending_workflow", "release_frozen_captures", "request_permission_restart",
    "restart_app", "retry_screenshot_history", "save_result", "settle_scrolling_frame", "show_coordinator",
    "take_coordinator_notice", "cancel_hdr_image", "delete_history_item", "delete_history_items",
    "favorite_history_item", "history_finder_metadata", "history_item", "open_history_item", "pin_result",
    "prepare_history_screenshot_edit", "query_history", "reedit_history_item", "rename_history_item",
    "reveal_current_application", "reveal_history_item", "update_history_finder_metadata", "cancel_recording",
    "default_recording_name", "discard_recording", "discard_recoverable_recording",
    "ensure_recording_history", "export_capture_folder", "hide_recording_controls",
    "list_recoverable_recordings", "mark_recording", "pause_recording", "prepare_recording_retake",
    "recording_markers", "recording_rejected_ranges", "recording_status", "remove_recording_marker",
    "resume_recording", "save_recording", "stop_recording", "take_recording_cancel_request",
    "undo_recording_retake", "cancel_video_captions", "cancel_video_narration", "cancel_video_versions",
    "default_gif_export_name", "default_video_export_name", "load_video_interaction_events",
    "save_video_project", "copy_automation_url", "diagnostic_summary", "export_diagnostics",
    "get_app_settings", "interactive_window_ready", "launch_at_login_status", "lifecycle_status",
    "maintenance_report", "record_editor_playback", "record_screenshot_to_editor",
    "request_accessibility_permission", "save_app_settings", "set_launch_at_login", "show_history",
    "show_recovery_center", "show_settings",
};
const std::vector<std::string_view> kAsyncCommands = {
    "begin_capture", "begin_recording", "begin_scrolling_capture", "begin_text_capture", "capture_context",
    "capture_editor_ready", "capture_frozen_target", "capture_overlay_ready", "capture_scrolling_frame",
    "capture_target", "capture_warm_ready", "complete_copied_session", "copy_capture_qr", "copy_capture_text",
    "copy_pixel_color", "copy_result", "open_capture_qr", "open_translation_settings", "recognize_capture_qr",
    "recognize_capture_text", "refresh_capture_context", "resolve_drag_elements", "retain_capture_overlay",
    "share_result", "step_scrolling_capture", "translate_capture_text", "update_capture_editor_hit_regions",
    "adjust_pin_zoom", "copy_hdr_image", "copy_history_item", "drag_history_item", "drag_history_items",
    "drag_screenshot_result", "ensure_history_thumbnail", "prepare_hdr_image", "quick_look_history_item",
    "save_hdr_image", "share_hdr_image", "show_hdr_preview", "show_pin_controls",
    "start_current_application_drag", "copy_recording_file", "recording_available_bytes",
    "recording_input_devices", "recover_recording", "sample_recording_system_audio", "share_recording_file",
    "start_recording", "export_video_captions", "export_video_project", "export_video_project_gif",
    "export_video_versions", "generate_video_auto_focus", "generate_video_captions",
    "load_video_audio_waveform", "load_video_project", "prepare_video_narration", "render_video_project_copy",
    "share_video_project", "camera_status", "check_for_updates", "install_update",
    "interaction_permission_status", "microphone_status", "open_accessibility_settings",
    "open_camera_settings", "open_feedback_email", "open_input_monitoring_settings",
    "open_microphone_settings", "open_screen_recording_settings", "open_speech_recognition_settings",
    "request_camera_permission", "request_interaction_permission", "request_microphone_permission",
    "request_screen_permission", "request_speech_permission", "screen_capture_status",
    "speech_permission_status",
};

TEST(Dispatch, EveryCommandIsKnownWithItsRouting) {
  ASSERT_EQ(kSyncCommands.size() + kAsyncCommands.size(), kCommandCount);
  std::set<std::string_view> listed;
  for (auto [names, async] : {std::pair{&kSyncCommands, false}, std::pair{&kAsyncCommands, true}}) {
    for (std::string_view name : *names) {
      SCOPED_TRACE(std::string(name));
      listed.insert(name);
      const CommandEntry* entry = find_command(name);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->name, name);
      EXPECT_EQ(entry->runs == Runs::async, async);
    }
  }
  // Nothing beyond the list, and no name twice.
  ASSERT_EQ(command_table().size(), kCommandCount);
  for (const CommandEntry* entry : command_table()) EXPECT_TRUE(listed.contains(entry->name)) << entry->name;
  EXPECT_EQ(listed.size(), kCommandCount);
}

TEST(Dispatch, NamesMatchExactly) {
  BridgeHarness harness;
  harness.register_state();
  for (std::string name : {"Begin_capture", "begin_capture ", "begin-capture", "", "begin_captur"}) {
    SCOPED_TRACE(name);
    bridge::CommandRequest request;
    request.name = name;
    EXPECT_FALSE(invoke_handler(harness.bridge(), std::move(request)));
    auto answer = harness.call(name);
    EXPECT_FALSE(answer.reply.ok);
    EXPECT_EQ(answer.reply.value, Json("Command " + name + " not found"));
  }
}

TEST(Dispatch, MissingStateNamesTheKeyAndCommand) {
  BridgeHarness harness;
  struct Case {
    std::string command;
    std::string key;
  };
  for (const Case& c : {Case{"shortcut_status", "state"}, Case{"active_capture_context", "state"},
                        Case{"capture_context", "state"}, Case{"request_accessibility_permission", "requests"}}) {
    SCOPED_TRACE(c.command);
    auto answer = harness.call(c.command);
    ASSERT_FALSE(answer.reply.ok);
    ASSERT_TRUE(answer.reply.value.is_string());
    auto text = text_of(answer.reply);
    EXPECT_NE(text.find("`" + c.key + "`"), std::string::npos) << text;
    EXPECT_NE(text.find("`" + c.command + "`"), std::string::npos) << text;
    EXPECT_NE(text.find("not managed"), std::string::npos) << text;
  }
}

TEST(Dispatch, ArgumentFailuresArePlainStringsForTheFirstBadKey) {
  BridgeHarness harness;
  harness.register_state();
  struct Case {
    std::string command;
    Json args;
    std::string starts;
  };
  const Case cases[] = {
      {"cancel_session", Json::object(), "invalid args `sessionId` for command `cancel_session`: "},
      {"cancel_session", Json{{"sessionId", 7}}, "invalid args `sessionId` for command `cancel_session`: "},
      {"cancel_session", Json::array({"a"}), "invalid args `sessionId` for command `cancel_session`: "},
      {"cancel_session", Json(3), "invalid args `sessionId` for command `cancel_session`: "},
      // Both keys are bad: only the first in decoding order is reported.
      {"settle_scrolling_frame", Json{{"scrollSessionId", 1}, {"accepted", "yes"}},
       "invalid args `scrollSessionId` for command `settle_scrolling_frame`: "},
      {"settle_scrolling_frame", Json{{"scrollSessionId", "s"}, {"frameSessionId", "f"}, {"accepted", "yes"}},
       "invalid args `accepted` for command `settle_scrolling_frame`: "},
      {"save_result", Json{{"sessionId", "s"}, {"bytes", ""}, {"format", "png"}, {"destination", "/tmp/a.png"},
                           {"project", 5}},
       "invalid args `project` for command `save_result`: "},
      // Async commands are rejected by their task, after the handler took them.
      {"copy_pixel_color", Json::object(), "invalid args `value` for command `copy_pixel_color`: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    auto answer = harness.call(c.command, c.args);
    ASSERT_FALSE(answer.reply.ok);
    ASSERT_TRUE(answer.reply.value.is_string());
    EXPECT_EQ(text_of(answer.reply).rfind(c.starts, 0), 0u) << text_of(answer.reply);
    EXPECT_EQ(answer.answers, 1);
  }
}

TEST(Dispatch, MissingKeyTextSaysWhatIsMissing) {
  BridgeHarness harness;
  harness.register_state();
  auto answer = harness.call("cancel_session");
  EXPECT_EQ(answer.reply.value,
            Json("invalid args `sessionId` for command `cancel_session`: command cancel_session missing required key "
                 "sessionId"));
}

TEST(Dispatch, OptionalArgumentsAcceptMissingAndNullAndIgnoreUnknownMembers) {
  BridgeHarness harness;
  harness.register_state();
  Json base{{"sessionId", "s"}, {"bytes", "iVBORw=="}, {"format", "png"}, {"destination", "/tmp/a.png"}};
  Json with_null = base;
  with_null["project"] = nullptr;
  Json with_extra = base;
  with_extra["somethingElse"] = Json::array({1, 2});
  for (const Json& args : {base, with_null, with_extra}) {
    SCOPED_TRACE(args.dump());
    auto answer = harness.call("save_result", args);
    // The body ran: it refuses the bytes with its own record, not the bridge's text.
    EXPECT_FALSE(answer.reply.ok);
    EXPECT_TRUE(answer.reply.value.is_object()) << answer.reply.value.dump();
  }
}

TEST(Dispatch, SlowSynchronousBodiesLeaveTheCallingThread) {
  BridgeHarness harness;
  harness.register_state();
  auto main_thread = std::this_thread::get_id();
  auto offloaded = harness.call("delete_history_items", Json{{"requests", Json::array()}});
  EXPECT_NE(offloaded.answered_on, main_thread);
  EXPECT_EQ(offloaded.reply.value,
            Json::parse(R"({"code":"internal","message":"Local history is temporarily unavailable.","recoverable":true})"));
  auto inline_answer = harness.call("shortcut_status");
  EXPECT_EQ(inline_answer.answered_on, main_thread);
}

struct ProbeSeen {
  std::string label;
  std::vector<Json> messages;
  int body_runs = 0;
};
ProbeSeen g_probe;

CommandResult<std::string> probe_body(CallingWindow window, std::optional<std::string> title, bool dark,
                                      ProgressChannel progress) {
  ++g_probe.body_runs;
  g_probe.label = window.label;
  progress.send(1, 2);
  return window.label + ":" + title.value_or("untitled") + (dark ? ":dark" : ":light");
}

constexpr CommandEntry kProbe =
    command<"probe", Runs::async, &probe_body, Window, Opt<"title", std::string>, Def<"dark", bool, true>,
            Channel<"onProgress">>();

TEST(Dispatch, HandlesComeFromTheShellAndArgumentsFromThePayload) {
  BridgeHarness harness;
  struct Case {
    Json args;
    bool ok;
    Json value;
  };
  const Case cases[] = {
      // The page cannot name another window: its "window" member is ignored.
      {Json{{"window", "settings"}, {"onProgress", {{"__channel", 1}}}}, true, "history:untitled:dark"},
      {Json{{"title", nullptr}, {"dark", nullptr}, {"onProgress", {{"__channel", 1}}}}, true, "history:untitled:dark"},
      {Json{{"title", "a"}, {"dark", false}, {"onProgress", {{"__channel", 1}}}}, true, "history:a:light"},
      {Json{{"title", "a"}, {"dark", 0}, {"onProgress", {{"__channel", 1}}}}, false,
       "invalid args `dark` for command `probe`: A JSON member has the wrong type."},
      {Json{{"title", "a"}, {"onProgress", "channel"}}, false,
       "invalid args `onProgress` for command `probe`: The value is not a channel reference."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    g_probe = {};
    std::promise<bridge::CommandReply> answered;
    bridge::CommandRequest request{.window_label = "history", .name = "probe", .args = c.args,
                                  .respond = [&](bridge::CommandReply reply) { answered.set_value(std::move(reply)); },
                                  .channel = [](const Json& marker) -> bridge::ChannelSender {
                                    if (marker.is_object()) return [](Json message) { g_probe.messages.push_back(message); };
                                    return {};
                                  }};
    kProbe.start(Invocation{std::move(request), harness.bridge()});
    auto reply = answered.get_future().get();
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.value, c.value);
    EXPECT_EQ(g_probe.body_runs, c.ok ? 1 : 0);
    EXPECT_EQ(g_probe.messages, c.ok ? std::vector<Json>{Json::parse(R"({"completed":1,"total":2})")} : std::vector<Json>{});
    if (c.ok) {
      EXPECT_EQ(core::json::write(g_probe.messages[0]).value(), R"({"completed":1,"total":2})");
    }
  }
}

std::expected<Unit, TranslationError> translation_probe() {
  return std::unexpected(TranslationError{TranslationError::invalid_session});
}
std::expected<Unit, WindowReadyError> window_ready_probe() {
  return std::unexpected(WindowReadyError::window_presentation_failed);
}

TEST(Dispatch, BodiesWithTheirOwnErrorsRejectWithTheirWireForm) {
  BridgeHarness harness;
  struct Case {
    CommandEntry entry;
    Json rejection;
  };
  const Case cases[] = {
      {command<"translation_probe", Runs::sync, &translation_probe>(), "invalidSession"},
      {command<"window_ready_probe", Runs::sync, &window_ready_probe>(), "windowPresentationFailed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry.name));
    bridge::CommandReply reply;
    bridge::CommandRequest request{.window_label = "capture", .name = std::string(c.entry.name), .args = Json::object(),
                                  .respond = [&](bridge::CommandReply r) { reply = std::move(r); }, .channel = {}};
    c.entry.start(Invocation{std::move(request), harness.bridge()});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, c.rejection);
  }
}

}  // namespace
}  // namespace velmora::commands
