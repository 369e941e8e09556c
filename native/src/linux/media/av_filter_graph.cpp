/*
 * Turns a textual filter description into a configured libavfilter graph with ends the caller can
 * feed and drain. The ends are created first, chained into the lists the parser takes, joined to
 * the description by label, and the whole is then configured; a failure on the way drops the
 * partial graph.
 */
#include "linux/media/av_filter_graph.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace velmora::native::linux_platform::media {
namespace {

struct InOutFreer {
  void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};
using InOut = std::unique_ptr<AVFilterInOut, InOutFreer>;

// Links the ends into FFmpeg's list form, first end first.
InOut chain(const std::vector<std::pair<std::string, AVFilterContext*>>& ends) {
  // Walking backwards puts each node in front of the list: for in and stats, stats is made first
  // and in then points to it. The head owns the nodes behind it, so an early return frees them.
  InOut head;
  for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
    InOut node(avfilter_inout_alloc());
    if (!node) return {};
    node->name = av_strdup(it->first.c_str());
    if (node->name == nullptr) return {};
    node->filter_ctx = it->second;
    node->pad_idx = 0;
    node->next = head.release();
    head = std::move(node);
  }
  return head;
}

}  // namespace

std::string buffer_arguments(const AVFrame* frame, AVRational time_base) {
  // An unset aspect of 0/1 comes out as 1/1.
  return "video_size=" + std::to_string(frame->width) + "x" + std::to_string(frame->height) +
         ":pix_fmt=" + std::to_string(frame->format) + ":time_base=" + std::to_string(time_base.num) + "/" +
         std::to_string(time_base.den) + ":pixel_aspect=" + std::to_string(std::max(frame->sample_aspect_ratio.num, 1)) +
         "/" + std::to_string(std::max(frame->sample_aspect_ratio.den, 1));
}

std::optional<FilterGraph> build_filter_graph(const std::vector<FilterSource>& sources,
                                              const std::vector<std::string>& sink_labels,
                                              const std::string& description, int threads) {
  FilterGraph built;
  built.graph.reset(avfilter_graph_alloc());
  if (!built.graph) return std::nullopt;
  // Must be set before the first filter is added.
  built.graph->nb_threads = threads;

  std::vector<std::pair<std::string, AVFilterContext*>> outputs;
  for (const FilterSource& source : sources) {
    AVFilterContext* context = nullptr;
    if (avfilter_graph_create_filter(&context, avfilter_get_by_name("buffer"), source.label.c_str(),
                                     source.arguments.c_str(), nullptr, built.graph.get()) < 0)
      return std::nullopt;
    // The graph owns the context, so this pointer is good only while the graph lives.
    built.sources.push_back(context);
    outputs.emplace_back(source.label, context);
  }
  std::vector<std::pair<std::string, AVFilterContext*>> inputs;
  for (const std::string& label : sink_labels) {
    AVFilterContext* context = nullptr;
    if (avfilter_graph_create_filter(&context, avfilter_get_by_name("buffersink"), label.c_str(), nullptr, nullptr,
                                     built.graph.get()) < 0)
      return std::nullopt;
    built.sinks.push_back(context);
    inputs.emplace_back(label, context);
  }

  InOut open_outputs = chain(outputs);
  InOut open_inputs = chain(inputs);
  // No ends also give an empty list, so it signals a failed allocation only where there were ends
  // to link.
  if ((!outputs.empty() && !open_outputs) || (!inputs.empty() && !open_inputs)) return std::nullopt;
  AVFilterInOut* in = open_inputs.release();
  AVFilterInOut* out = open_outputs.release();
  const int parsed = avfilter_graph_parse_ptr(built.graph.get(), description.c_str(), &in, &out, nullptr);
  // The parser leaves in both lists whatever it did not link; that is freed before the result is
  // checked, so failure leaks nothing.
  avfilter_inout_free(&in);
  avfilter_inout_free(&out);
  // An end the description never mentions can pass the parser; configuring then refuses its
  // unconnected pad.
  if (parsed < 0 || avfilter_graph_config(built.graph.get(), nullptr) < 0) return std::nullopt;
  return built;
}

}  // namespace velmora::native::linux_platform::media
