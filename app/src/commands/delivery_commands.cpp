// Commands of result delivery (drags, pins, HDR output, file-manager metadata)
// and of the capture history.

#include <filesystem>
#include <vector>

#include "bridge/answers.h"
#include "bridge/image_bytes.h"
#include "commands/catalogs.h"
#include "commands/delivery_arguments.h"
#include "commands/drag_screenshot_result.h"
#include "history/commands.h"
#include "history/file_actions/delivery.h"
#include "history/file_actions/history_drags.h"
#include "history/thumbnail_provider.h"
#include "results/hdr/hdr_commands.h"
#include "results/hdr/preview/preview.h"
#include "results/pins/pin_commands.h"
#include "shell/current_application/application.h"

namespace velmora::commands {

namespace {

using Json = core::json::Json;
using Path = std::filesystem::path;
using S = std::string;
using Origin = ApplicationDragOrigin;

// Rows that change history records, such as renaming, deleting, marking a favorite or writing
// metadata, share the history_changes lane; lookups such as query_history name no lane and can run
// beside them. A new command that alters records belongs in that lane too. pin_result instead uses
// capture_session, the lane in which capture_commands places saving and finishing, so a pin is
// ordered with those. In prepare_hdr_image the sdrBytes and maskBytes keys have the same type, so
// swapping them would compile and exchange the two images.
constexpr CommandEntry kEntries[] = {
    // Result delivery.
    command<"history_finder_metadata", Runs::blocking, &history::file_actions::history_finder_metadata, Window, State,
            Arg<"id", S>>(),
    command<"update_history_finder_metadata", Runs::blocking, &history::file_actions::update_history_finder_metadata, Window,
            State, Arg<"id", S>,
            Arg<"metadata", FinderMetadata>>(lanes::history_changes),
    command<"quick_look_history_item", Runs::async, &history::commands::quick_look_history_item, Window, State,
            Arg<"id", S>>(),
    command<"drag_history_item", Runs::async, &history::file_actions::drag_history_item, Window, State, Arg<"id", S>,
            Arg<"origin", Origin>>(),
    command<"drag_history_items", Runs::async, &history::file_actions::drag_history_items, Window, State,
            Arg<"ids", std::vector<S>>, Arg<"origin", Origin>>(),
    command<"drag_screenshot_result", Runs::async, &commands::drag_screenshot_result, Window, State,
            Arg<"sessionId", S>, Arg<"pngBytes", ImageBytes>, Opt<"project", ScreenshotProjectInput>,
            Arg<"origin", Origin>>(),
    command<"start_current_application_drag", Runs::async, &shell::current_application::start_current_application_drag,
            Window, State, Arg<"origin", Origin>>(),
    command<"reveal_current_application", Runs::blocking, &shell::current_application::reveal_current_application,
            Window>(),
    command<"pin_result", Runs::blocking, &results::pins::pin_result, Window, State, Arg<"sessionId", S>,
            Arg<"pngBytes", ImageBytes>>(lanes::capture_session),
    command<"adjust_pin_zoom", Runs::async, &results::pins::adjust_pin_zoom, App, Window, Arg<"direction", S>>(),
    command<"show_pin_controls", Runs::async, &results::pins::show_pin_controls, App, Window>(),
    command<"prepare_hdr_image", Runs::async, &results::hdr::prepare_hdr_image, Window, State, Blocking, Arg<"sessionId", S>, Arg<"requestId", S>,
            Arg<"sdrBytes", ImageBytes>, Arg<"maskBytes", ImageBytes>, Arg<"project", ScreenshotProjectInput>,
            Opt<"format", HdrFormat>>(),
    command<"cancel_hdr_image", Runs::sync, &results::hdr::cancel_hdr_image, Window, State, Arg<"sessionId", S>, Arg<"requestId", S>>(),
    command<"save_hdr_image", Runs::async, &results::hdr::save_hdr_image, App, Window, State, Blocking, Arg<"sessionId", S>, Arg<"resultId", S>,
            Arg<"destination", Path>>(),
    command<"share_hdr_image", Runs::async, &results::hdr::share_hdr_image, App, Window, State, Blocking, Arg<"sessionId", S>,
            Arg<"resultId", S>>(),
    command<"copy_hdr_image", Runs::async, &results::hdr::copy_hdr_image, App, Window, State, Blocking, Arg<"sessionId", S>,
            Arg<"resultId", S>>(),
    command<"show_hdr_preview", Runs::async, &results::hdr::preview::show_hdr_preview, Window, State, Arg<"sessionId", S>, Arg<"resultId", S>,
            Opt<"rect", PreviewRect>>(),

    // Capture history.
    command<"query_history", Runs::blocking, &history::commands::query_history, State,
            Arg<"query", HistoryQuery>>(),
    command<"history_item", Runs::blocking, &history::commands::history_item, State, Arg<"id", S>>(),
    command<"favorite_history_item", Runs::blocking, &history::commands::favorite_history_item, State,
            Arg<"id", S>, Arg<"favorite", bool>>(lanes::history_changes),
    command<"rename_history_item", Runs::blocking, &history::commands::rename_history_item, Window, State,
            Arg<"id", S>, Arg<"title", S>>(lanes::history_changes),
    command<"delete_history_item", Runs::blocking, &history::commands::delete_history_item, State, Arg<"id", S>,
            Arg<"deleteFile", bool>>(lanes::history_changes),
    command<"delete_history_items", Runs::blocking, &history::commands::delete_history_items, State,
            Arg<"requests", std::vector<HistoryDeleteRequest>>>(lanes::history_changes),
    command<"open_history_item", Runs::blocking, &history::commands::open_history_item, State, Arg<"id", S>>(),
    command<"reveal_history_item", Runs::blocking, &history::commands::reveal_history_item, State,
            Arg<"id", S>>(),
    command<"reedit_history_item", Runs::sync, &history::commands::reedit_history_item, State, Arg<"id", S>>(),
    command<"prepare_history_screenshot_edit", Runs::blocking, &history::commands::prepare_history_screenshot_edit,
            Window, State, Arg<"id", S>>(lanes::history_changes),
    command<"copy_history_item", Runs::async, &history::commands::copy_history_item, State, Arg<"id", S>>(),
    command<"ensure_history_thumbnail", Runs::async, &history::thumbnail::ensure_history_thumbnail, State,
            Blocking, Arg<"id", S>>(),
};

}  // namespace

// The HDR rows work as a sequence: prepare_hdr_image and cancel_hdr_image are tied by sessionId
// and requestId, while saving, sharing, copying and previewing name a finished image by sessionId
// and resultId. Cancelling is Runs::sync, so it starts at once and doesn't queue behind other
// work. In drag_screenshot_result the optional project stands between the image and the origin
// because the C++ signature has it there; moving it to the end of the row would break the match.
// The span itself stays valid for the whole run, as the table it views is static.
std::span<const CommandEntry> delivery_commands() { return kEntries; }

}  // namespace velmora::commands
