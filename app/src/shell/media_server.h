#pragma once
// Serves the files of the asset scope to the app's pages over loopback HTTP,
// for the media elements WebKitGTK's player feeds only from http(s) (see
// media_answer.h for what is answered). Bound to 127.0.0.1 on a port the
// kernel picks, with a token that changes every run; GET and HEAD only, single
// byte ranges 206, whole files and ranges streamed in chunks from the open file.
// A fragmented recording is served as one progressive movie (mp4_relayout.h),
// which WebKitGTK's player can play as it reads.
//
// The server runs its own GLib loop on a thread of its own: opening a file and
// reading a chunk never touch the GTK main thread, and one slow disk read holds
// up only other media requests.
//
// Application::create starts it; the page runtime offers its base as
// window.__VELMORA_IPC__.mediaBase (read by convertMediaSrc), and start-up adds
// exactly its origin to the documents' media-src and img-src
// (context::with_media_origin). The video editor's media and the capture
// pages' images (frozen frames are megabytes the overlay waits for) use it;
// without the server they fall back to asset://.

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace velmora::shell {

enum class MediaServerError {
  no_listener,  // 127.0.0.1 could not be bound
  no_thread,
};

const char* message(MediaServerError error);

class MediaServer {
 public:
  // `roots`: the canonical served folders; `page_origin`: the one origin whose
  // pages may read the bytes ("velmora://localhost").
  static std::expected<std::unique_ptr<MediaServer>, MediaServerError> start(std::vector<std::string> roots,
                                                                           std::string page_origin);
  // Stops listening, drops open connections and joins the thread.
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // "http://127.0.0.1:<port>", for the pages' media-src policy.
  const std::string& origin() const { return origin_; }
  // origin() + "/<token>/": a file's URL is this and its percent-encoded path.
  std::string base() const { return origin_ + "/" + token_ + "/"; }

  struct Loop;

 private:
  MediaServer() = default;

  std::unique_ptr<Loop> loop_;
  std::string token_;
  std::string origin_;
};

}  // namespace velmora::shell
