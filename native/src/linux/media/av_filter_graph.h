#pragma once
// A video filter graph parsed from one description whose labelled ends are
// buffer sources and buffer sinks made here. Inside linux/ only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace velmora::native::linux_platform::media {

struct FilterGraphFreer {
  void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
using FilterGraphHandle = std::unique_ptr<AVFilterGraph, FilterGraphFreer>;

// One buffer source: its label in the description and the buffer's own
// arguments (size, pixel format, time base, aspect).
struct FilterSource {
  std::string label;
  std::string arguments;
};

struct FilterGraph {
  FilterGraphHandle graph;
  std::vector<AVFilterContext*> sources;  // in the order they were given
  std::vector<AVFilterContext*> sinks;    // likewise
};

// The buffer arguments that describe frames like `frame`, timed in `time_base`.
std::string buffer_arguments(const AVFrame* frame, AVRational time_base);

// Builds and configures the graph; nothing when FFmpeg refuses any of it.
// `threads` bounds the graph's own slice threads (0 lets FFmpeg choose).
std::optional<FilterGraph> build_filter_graph(const std::vector<FilterSource>& sources,
                                              const std::vector<std::string>& sink_labels,
                                              const std::string& description, int threads = 0);

}  // namespace velmora::native::linux_platform::media
