/*
 * Turns edit-project JSON text into a ScreenshotEditProject and back. Decoding feeds the text to a
 * SAX builder that yields a JSON tree, then reads that tree with one function per record, and
 * finally asks validate_screenshot_project for a verdict. Encoding runs the other way: it
 * validates first, then builds the tree and writes it. The readers settle shape and type only, so
 * ranges and annotation contents rest on the validator, and a project must not be used before it
 * has passed. The readers build errors with a code and a path, but the public functions reduce a
 * refusal to an empty optional.
 */
#include "history/screenshot_project.h"

#include <algorithm>
#include <set>

#include "core/try.h"
#include "history/word_reader.h"

namespace velmora::history::screenshot_project {

namespace {

using core::json::Fields;
using core::json::JsonErrorCode;
template <class T>
using JsonResult = core::json::Result<T>;

// ---- Parsing --------------------------------------------------------------------

// Builds the document through the SAX interface so that a repeated key can be
// judged by where it stands: it refuses every record of the document, but inside
// an annotation object (held as a generic value) the last occurrence wins.
class ProjectBuilder final : public nlohmann::json_sax<Json> {
 public:
  // The finished tree. Open frames point into it, so the builder must stay in place while a parse
  // is running.
  Json root;

  bool null() override { return scalar(Json(nullptr)); }
  bool boolean(bool v) override { return scalar(Json(v)); }
  bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(Json(v)); }
  bool string(string_t& v) override { return scalar(Json(std::move(v))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  // Returning false aborts the parse. Outside annotations, a name that is already in `seen` does
  // so; the set takes its copy before the key is moved into the frame. Inside an annotation
  // nothing is recorded, so {"x":1,"x":2} reaches place() twice with the same key and ends as x =
  // 2.
  bool key(string_t& k) override {
    Frame& top = stack_.back();
    if (top.role != Role::annotation && !top.seen.insert(k).second) return false;
    top.key = std::move(k);
    return true;
  }

  // Returning false makes sax_parse report failure for malformed text instead of throwing.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Where a container stands: the root record, the `document` record, its
  // `annotations` array, anything inside one annotation, or another record.
  enum class Role { root, document, annotations, annotation, record };

  // One open container. `node` stays valid while the frame is on the stack because only the
  // innermost container grows, so no ancestor array can reallocate under it. `key` is the member
  // name waiting for its value, and `seen` holds the names used so far.
  struct Frame {
    Json* node;
    Role role;
    std::string key;
    std::set<std::string> seen;
  };

  // Finds the role of a container about to be added to `parent`. In the object form the pending
  // key decides; in the array form it is the position, which equals the parent's current size. A
  // root array already holding schemaVersion and source has size 2, so its next container is the
  // document, just as under the key "document".
  Role child_role(const Frame& parent) const {
    const bool by_name = parent.node->is_object();
    auto is_member = [&](std::string_view name, std::size_t index) {
      return by_name ? parent.key == name : parent.node->size() == index;
    };
    switch (parent.role) {
      case Role::root: return is_member("document", 2) ? Role::document : Role::record;
      case Role::document: return is_member("annotations", 2) ? Role::annotations : Role::record;
      // The annotation role passes down to everything nested below, so the relaxed rule on
      // repeated keys holds at any depth of an annotation.
      case Role::annotations:
      case Role::annotation: return Role::annotation;
      case Role::record: return Role::record;
    }
    return Role::record;
  }

  // Attaches a value to the innermost open container, or makes it the root when none is open, and
  // returns its address in the tree so that open() can push it. In an object, the value goes under
  // the key last stored by key() and replaces one already there.
  Json* place(Json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    Frame& top = stack_.back();
    if (top.node->is_array()) {
      top.node->push_back(std::move(value));
      return &top.node->back();
    }
    Json& slot = (*top.node)[top.key];
    slot = std::move(value);
    return &slot;
  }

  bool scalar(Json value) {
    place(std::move(value));
    return true;
  }

  bool open(Json container) {
    // The role has to be found before place() runs, because adding the container raises the
    // parent's size that child_role compares with.
    Role role = stack_.empty() ? Role::root : child_role(stack_.back());
    Json* node = place(std::move(container));
    stack_.push_back(Frame{node, role, {}, {}});
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  std::vector<Frame> stack_;
};

std::optional<Json> parse_project_text(std::string_view text) {
  ProjectBuilder builder;
  try {
    // The final `true` asks for strict parsing: anything but whitespace after the top-level value
    // refuses the text.
    if (!Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true)) {
      return std::nullopt;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return std::move(builder.root);
}

// ---- Reading records ----------------------------------------------------------

// Every record of the document refuses keys it does not define; its array form
// has exactly its member count (`shortest` allows trailing members to be left off).
JsonResult<Fields> record(const Json& value, std::string_view path, std::span<const std::string_view> declared,
                          std::size_t shortest) {
  // Checked before the fields are mapped, so an array of the wrong length is an invalid value at
  // the record's own path. With six declared names and `shortest` 5, arrays of 5 or 6 items pass.
  if (value.is_array() && (value.size() < shortest || value.size() > declared.size())) {
    return core::json::fail(JsonErrorCode::invalid_value, path);
  }
  auto fields = VELMORA_TRY(Fields::object_or_array(value, path, declared));
  VELMORA_TRY_VOID(fields.only(declared));
  return fields;
}

// For records whose array form must be complete. A `document` array therefore needs four items
// even though selectedId is optional in the object form.
JsonResult<Fields> record(const Json& value, std::string_view path, std::span<const std::string_view> declared) {
  return record(value, path, declared, declared.size());
}

// Keeps an absent word (missing_member) apart from a present one that read_word refuses.
template <class E>
JsonResult<E> required_word(const Fields& fields, std::string_view key) {
  const Json* member = fields.find(key);
  if (member == nullptr) return core::json::fail(JsonErrorCode::missing_member, fields.member_path(key));
  return project_vocabulary::read_word<E>(*member, fields.member_path(key));
}

// Indexed by the enum's value when writing and handed to read_enum when reading, so the order must
// stay that of ScreenshotProjectSourceKind: region 0, window 1, display 2.
constexpr std::string_view kSourceKindWords[] = {"region", "window", "display"};

// Reads four numbers and no more; whether they form a rectangle inside the image is left to the
// validator.
JsonResult<ProjectRect> read_rect(const Json& value, std::string_view path) {
  static constexpr std::string_view kDeclared[] = {"x", "y", "width", "height"};
  auto f = VELMORA_TRY(record(value, path, kDeclared));
  ProjectRect r;
  r.x = VELMORA_TRY(f.required<double>("x"));
  r.y = VELMORA_TRY(f.required<double>("y"));
  r.width = VELMORA_TRY(f.required<double>("width"));
  r.height = VELMORA_TRY(f.required<double>("height"));
  return r;
}

JsonResult<ScreenshotProjectSource> read_source(const Json& value, std::string_view path) {
  static constexpr std::string_view kDeclared[] = {"format",       "kind",       "widthPixels",
                                                   "heightPixels", "colorSpace", "contentEdges"};
  // Five items are enough because contentEdges, the last name, may be left off.
  auto f = VELMORA_TRY(record(value, path, kDeclared, 5));
  ScreenshotProjectSource s;
  s.format = VELMORA_TRY(required_word<ImageFormat>(f, "format"));
  // The words of this enum live in this file rather than in project_vocabulary, so the
  // missing-member test of required_word is repeated here.
  const Json* kind = f.find("kind");
  if (kind == nullptr) return core::json::fail(JsonErrorCode::missing_member, f.member_path("kind"));
  s.kind = VELMORA_TRY(word_reader::read_enum<ScreenshotProjectSourceKind>(*kind, f.member_path("kind"),
                                                                           kSourceKindWords));
  s.width_pixels = VELMORA_TRY(f.required<std::uint32_t>("widthPixels"));
  s.height_pixels = VELMORA_TRY(f.required<std::uint32_t>("heightPixels"));
  s.color_space = VELMORA_TRY(required_word<ColorSpace>(f, "colorSpace"));
  // Without the key the list stays empty, and project_json leaves the key out again for an empty
  // list.
  if (const Json* edges = f.find("contentEdges")) {
    s.content_edges = VELMORA_TRY(core::json::read<std::vector<ContentEdge>>(*edges, f.member_path("contentEdges")));
  }
  return s;
}

JsonResult<ScreenshotProjectDocument> read_document(const Json& value, std::string_view path) {
  static constexpr std::string_view kDeclared[] = {"version", "crop", "annotations", "selectedId"};
  auto f = VELMORA_TRY(record(value, path, kDeclared));
  ScreenshotProjectDocument d;
  d.version = VELMORA_TRY(f.required<std::uint32_t>("version"));
  const Json* crop = f.find("crop");
  if (crop == nullptr) return core::json::fail(JsonErrorCode::missing_member, f.member_path("crop"));
  d.crop = VELMORA_TRY(read_rect(*crop, f.member_path("crop")));
  // The elements stay generic JSON values, and even a non-object gets through here;
  // valid_annotation is what refuses it.
  d.annotations = VELMORA_TRY(f.required<std::vector<Json>>("annotations"));
  d.selected_id = VELMORA_TRY(f.optional<std::string>("selectedId"));
  return d;
}

JsonResult<ScreenshotProjectBackground> read_background(const Json& value, std::string_view path) {
  static constexpr std::string_view kDeclared[] = {"windowFrame",   "kind",    "color",        "secondaryColor",
                                                   "angleDegrees", "padding", "cornerRadius", "shadow"};
  auto f = VELMORA_TRY(record(value, path, kDeclared));
  ScreenshotProjectBackground b;
  // An absent windowFrame keeps the default `none`, which project_json in turn writes by omitting
  // the key.
  if (const Json* frame = f.find("windowFrame")) {
    b.window_frame = VELMORA_TRY(project_vocabulary::read_word<WindowFrame>(*frame, f.member_path("windowFrame")));
  }
  b.kind = VELMORA_TRY(required_word<BackgroundKind>(f, "kind"));
  b.color = VELMORA_TRY(f.required<std::string>("color"));
  b.secondary_color = VELMORA_TRY(f.required<std::string>("secondaryColor"));
  b.angle_degrees = VELMORA_TRY(f.required<double>("angleDegrees"));
  b.padding = VELMORA_TRY(required_word<BackgroundSpacing>(f, "padding"));
  b.corner_radius = VELMORA_TRY(required_word<BackgroundSpacing>(f, "cornerRadius"));
  b.shadow = VELMORA_TRY(f.required<bool>("shadow"));
  return b;
}

JsonResult<ScreenshotProjectExport> read_export(const Json& value, std::string_view path) {
  static constexpr std::string_view kDeclared[] = {"format", "background", "windowBackground"};
  static constexpr std::string_view kWindowDeclared[] = {"removeBackground", "keepShadow"};
  auto f = VELMORA_TRY(record(value, path, kDeclared));
  ScreenshotProjectExport e;
  e.format = VELMORA_TRY(required_word<ImageFormat>(f, "format"));
  const Json* background = f.find("background");
  if (background == nullptr) return core::json::fail(JsonErrorCode::missing_member, f.member_path("background"));
  e.background = VELMORA_TRY(read_background(*background, f.member_path("background")));
  // The nested record goes through record() as well, so it may also be a two-item array:
  // removeBackground, then keepShadow.
  const Json* window = f.find("windowBackground");
  if (window == nullptr) return core::json::fail(JsonErrorCode::missing_member, f.member_path("windowBackground"));
  auto wf = VELMORA_TRY(record(*window, f.member_path("windowBackground"), kWindowDeclared));
  e.window_background.remove_background = VELMORA_TRY(wf.required<bool>("removeBackground"));
  e.window_background.keep_shadow = VELMORA_TRY(wf.required<bool>("keepShadow"));
  return e;
}

JsonResult<ScreenshotEditProject> read_project(const Json& value) {
  static constexpr std::string_view kDeclared[] = {"schemaVersion", "source", "document", "export"};
  auto f = VELMORA_TRY(record(value, "", kDeclared));
  ScreenshotEditProject p;
  p.schema_version = VELMORA_TRY(f.required<std::uint32_t>("schemaVersion"));
  // All three records are looked up before one is read, so a missing record is reported ahead of
  // an error inside another, and the dereferences below cannot meet a null pointer.
  for (std::string_view key : {"source", "document", "export"}) {
    if (f.find(key) == nullptr) return core::json::fail(JsonErrorCode::missing_member, key);
  }
  p.source = VELMORA_TRY(read_source(*f.find("source"), "source"));
  p.document = VELMORA_TRY(read_document(*f.find("document"), "document"));
  p.export_settings = VELMORA_TRY(read_export(*f.find("export"), "export"));
  return p;
}

// ---- Writing ------------------------------------------------------------------

Json rect_json(const ProjectRect& r) {
  Json out = Json::object();
  out["x"] = r.x;
  out["y"] = r.y;
  out["width"] = r.width;
  out["height"] = r.height;
  return out;
}

// The assignments follow the order of the kDeclared lists above, which gives the text its declared
// order. A new member needs a place both here and in its reader, or decoding will refuse what
// encoding wrote.
Json project_json(const ScreenshotEditProject& p) {
  using project_vocabulary::word;
  Json source = Json::object();
  source["format"] = word(p.source.format);
  source["kind"] = kSourceKindWords[static_cast<std::size_t>(p.source.kind)];
  source["widthPixels"] = p.source.width_pixels;
  source["heightPixels"] = p.source.height_pixels;
  source["colorSpace"] = word(p.source.color_space);
  if (!p.source.content_edges.empty()) {
    Json edges = Json::array();
    for (const auto& edge : p.source.content_edges) edges.push_back(edge.to_json());
    source["contentEdges"] = std::move(edges);
  }

  Json document = Json::object();
  document["version"] = p.document.version;
  document["crop"] = rect_json(p.document.crop);
  Json annotations = Json::array();
  // Annotation members are written sorted by key in byte order, at every depth.
  for (const auto& annotation : p.document.annotations) annotations.push_back(core::json::sorted_copy(annotation));
  document["annotations"] = std::move(annotations);
  // Written as null when nothing is selected, so the key is present in every encoded document.
  document["selectedId"] = p.document.selected_id ? Json(*p.document.selected_id) : Json(nullptr);

  const auto& b = p.export_settings.background;
  Json background = Json::object();
  if (b.window_frame != WindowFrame::none) background["windowFrame"] = word(b.window_frame);
  background["kind"] = word(b.kind);
  background["color"] = b.color;
  background["secondaryColor"] = b.secondary_color;
  background["angleDegrees"] = b.angle_degrees;
  background["padding"] = word(b.padding);
  background["cornerRadius"] = word(b.corner_radius);
  background["shadow"] = b.shadow;

  Json window = Json::object();
  window["removeBackground"] = p.export_settings.window_background.remove_background;
  window["keepShadow"] = p.export_settings.window_background.keep_shadow;

  Json export_json = Json::object();
  export_json["format"] = word(p.export_settings.format);
  export_json["background"] = std::move(background);
  export_json["windowBackground"] = std::move(window);

  Json out = Json::object();
  out["schemaVersion"] = p.schema_version;
  out["source"] = std::move(source);
  out["document"] = std::move(document);
  out["export"] = std::move(export_json);
  return out;
}

}  // namespace

// The size test comes first, so empty or oversized text is never parsed. The reader's error code
// and path are dropped here.
std::optional<ScreenshotEditProject> decode_screenshot_project(std::string_view text) {
  if (text.empty() || text.size() > kMaxProjectBytes) return std::nullopt;
  auto parsed = parse_project_text(text);
  if (!parsed) return std::nullopt;
  auto project = read_project(*parsed);
  if (!project || !validate_screenshot_project(*project)) return std::nullopt;
  return std::move(*project);
}

// Views the bytes as characters without copying. The project owns its strings, so the buffer need
// only last for the call.
std::optional<ScreenshotEditProject> decode_screenshot_project(std::span<const std::byte> text) {
  return decode_screenshot_project(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

// An invalid project is refused before any JSON is built. The length is known only once the text
// is written; exactly 4,194,304 bytes still passes.
std::optional<std::string> encode_screenshot_project(const ScreenshotEditProject& project) {
  if (!validate_screenshot_project(project)) return std::nullopt;
  auto text = core::json::write(project_json(project));
  if (!text || text->size() > kMaxProjectBytes) return std::nullopt;
  return std::move(*text);
}

}  // namespace velmora::history::screenshot_project
