/*
 * Joins a PipeWire node as a capture stream and passes its pictures to the caller's callbacks.
 * open() builds a State step by step, holding the loop's lock once its thread runs, and the
 * stream's events come back on that thread with the State as their data. on_param_changed stores
 * the negotiated format, which on_process needs for the size and channel order of a buffer. The
 * State also does the teardown, so a failed open() and the end of a reader take the same path.
 */
#include "linux/pipewire_screen_reader.h"

#include <atomic>
#include <mutex>

#include "linux/pipewire_headers.h"

namespace velmora::native::linux_platform {

struct PipeWireScreenReader::State {
  PipeWireReaderCallbacks callbacks;
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  spa_video_info_raw format{};
  // A stream is unconnected before it joins as well, so that state counts as a loss only after
  // streaming was reached.
  bool streamed = false;
  std::atomic<bool> lost_told{false};

  // exchange() returns the old value, so an error followed by a disconnect calls `lost` once.
  void tell_lost() {
    if (!lost_told.exchange(true) && callbacks.lost) callbacks.lost();
  }

  // Members still null are skipped, so this fits a state that open() left half built. Stream and
  // core are touched under the lock because the loop's thread uses them; the lock is given back
  // before the stop, which joins that thread and could otherwise deadlock. The context runs on the
  // loop, so the loop goes last.
  ~State() {
    if (loop) pw_thread_loop_lock(loop);
    if (stream) {
      // Unhooked first, or the disconnect below would itself be reported as a lost stream.
      spa_hook_remove(&listener);
      pw_stream_disconnect(stream);
      pw_stream_destroy(stream);
    }
    if (core) pw_core_disconnect(core);
    if (loop) {
      pw_thread_loop_unlock(loop);
      pw_thread_loop_stop(loop);
    }
    if (context) pw_context_destroy(context);
    if (loop) pw_thread_loop_destroy(loop);
  }
};

namespace {

using State = PipeWireScreenReader::State;

void on_param_changed(void* data, std::uint32_t id, const spa_pod* param) {
  auto* state = static_cast<State*>(data);
  if (param == nullptr || id != SPA_PARAM_Format) return;
  std::uint32_t media_type = 0;
  std::uint32_t media_subtype = 0;
  if (spa_format_parse(param, &media_type, &media_subtype) < 0 || media_type != SPA_MEDIA_TYPE_video ||
      media_subtype != SPA_MEDIA_SUBTYPE_raw)
    return;
  if (spa_format_video_raw_parse(param, &state->format) < 0) return;
  // Frames in memory this process maps: the stream offers nothing else to a
  // reader without a GPU.
  std::uint8_t buffer[512];
  // The pods are written into the stack buffer and `params` points into it, so it has to live
  // until the update call.
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_pod* params[2] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
      SPA_POD_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))))};
  std::uint32_t count = 1;
  if (state->callbacks.cursor) params[count++] = stream_cursor_meta_param(builder);
  pw_stream_update_params(state->stream, params, count);
}

void on_process(void* data) {
  auto* state = static_cast<State*>(data);
  pw_buffer* taken = pw_stream_dequeue_buffer(state->stream);
  if (!taken) return;
  // From here on the buffer has to reach pw_stream_queue_buffer whatever it holds, or the stream
  // runs out of buffers.
  const spa_buffer* buffer = taken->buffer;
  if (state->callbacks.cursor)
    if (const auto cursor = read_stream_cursor(*buffer)) state->callbacks.cursor(*cursor);
  const spa_data& plane = buffer->datas[0];
  const auto width = static_cast<std::int32_t>(state->format.size.width);
  const auto height = static_cast<std::int32_t>(state->format.size.height);
  const bool corrupted = plane.chunk && (plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED);
  if (plane.data && plane.chunk && plane.chunk->size > 0 && !corrupted && width > 0 && height > 0) {
    // Without a stride the rows count as tightly packed: the offered formats take four bytes a
    // pixel, so a width of 1920 gives 7680.
    const std::int32_t stride = plane.chunk->stride > 0 ? plane.chunk->stride : width * 4;
    // With 1080 such rows the chunk must hold 8294400 bytes; a smaller one is passed over. The
    // product is taken in 64 bits so that it does not wrap.
    if (static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height) <= plane.chunk->size) {
      const std::uint32_t order = state->format.format;
      // `data` points into the stream's mapped buffer, which goes back to PipeWire below: the
      // callback has to copy what it wants to keep.
      state->callbacks.frame(PipeWirePixels{
          .data = static_cast<const std::uint8_t*>(plane.data) + plane.chunk->offset,
          .width = width,
          .height = height,
          .stride = stride,
          .rgb_order = order == SPA_VIDEO_FORMAT_RGBx || order == SPA_VIDEO_FORMAT_RGBA,
      });
    }
  }
  pw_stream_queue_buffer(state->stream, taken);
}

void on_state_changed(void* data, pw_stream_state, pw_stream_state now, const char*) {
  auto* state = static_cast<State*>(data);
  if (now == PW_STREAM_STATE_STREAMING) state->streamed = true;
  // The portal's session closed, or the compositor went: nothing more comes.
  if (now == PW_STREAM_STATE_ERROR || (state->streamed && now == PW_STREAM_STATE_UNCONNECTED)) state->tell_lost();
}

// The listener keeps a pointer to this table, so it must outlive the streams.
const pw_stream_events kEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = on_state_changed;
  events.param_changed = on_param_changed;
  events.process = on_process;
  return events;
}();

}  // namespace

PipeWireScreenReader::PipeWireScreenReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

PipeWireScreenReader::~PipeWireScreenReader() = default;

std::unique_ptr<PipeWireScreenReader> PipeWireScreenReader::open(core::UniqueFd remote, std::uint32_t node,
                                                                 PipeWireReaderCallbacks callbacks,
                                                                 std::string& failure) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { pw_init(nullptr, nullptr); });

  // On the heap because the listener is given its address, which must stay the same when the state
  // moves into the reader.
  auto state = std::make_unique<State>();
  state->callbacks = std::move(callbacks);
  state->loop = pw_thread_loop_new("velmora-screencast", nullptr);
  if (!state->loop) {
    failure = "no PipeWire loop";
    return nullptr;
  }
  state->context = pw_context_new(pw_thread_loop_get_loop(state->loop), nullptr, 0);
  if (!state->context || pw_thread_loop_start(state->loop) < 0) {
    failure = "no PipeWire context";
    return nullptr;
  }
  pw_thread_loop_lock(state->loop);
  // Declared after `state`, so an early return unlocks before the state's destructor takes the
  // lock itself. It holds its own copy of the pointer, since `state` is moved away on success.
  struct Unlock {
    pw_thread_loop* loop;
    ~Unlock() { pw_thread_loop_unlock(loop); }
  } unlock{state->loop};
  // PipeWire owns the descriptor from here, whether or not it connects.
  state->core = pw_context_connect_fd(state->context, remote.release(), nullptr, 0);
  if (!state->core) {
    failure = "PipeWire refused the portal's connection";
    return nullptr;
  }
  state->stream = pw_stream_new(state->core, "velmora-screen",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  if (!state->stream) {
    failure = "no PipeWire stream";
    return nullptr;
  }
  pw_stream_add_listener(state->stream, &state->listener, &kEvents, state.get());

  std::uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  spa_rectangle size_default{1920, 1080};
  spa_rectangle size_min{1, 1};
  spa_rectangle size_max{16384, 16384};
  spa_fraction rate_default{30, 1};
  spa_fraction rate_min{0, 1};
  spa_fraction rate_max{1000, 1};
  // The first value of a choice is its default, so BGRx stands twice and the count is 5 for four
  // formats. The lowest rate, 0/1, admits streams of variable rate.
  const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                             SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size_default, &size_min, &size_max),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate_default, &rate_min, &rate_max)))};
  // Success means that joining has begun; a later failure arrives as an error state and so through
  // `lost`. MAP_BUFFERS is what gives on_process a pointer in `plane.data`.
  const int connected =
      pw_stream_connect(state->stream, PW_DIRECTION_INPUT, node,
                        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
  if (connected < 0) {
    failure = "the portal's stream could not be joined";
    return nullptr;
  }
  return std::unique_ptr<PipeWireScreenReader>(new PipeWireScreenReader(std::move(state)));
}

}  // namespace velmora::native::linux_platform
