// validate_screenshot_project: the single authority on what a screenshot edit
// project may contain, whichever side produced it. Pure yes/no; it stops at the
// first rule that fails.

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <unordered_set>

#include "history/screenshot_project.h"
#include "core/unicode_text.h"

namespace velmora::history::screenshot_project {

namespace {

using Words = std::span<const std::string_view>;

// The limits in this group are inclusive: 1000 annotations pass, 1001 do not.
constexpr std::size_t kMaxAnnotations = 1000;
constexpr std::size_t kMaxContentEdges = 512;
// Used twice: for a single list in points_member, and for the sum over the whole project in
// valid_annotation.
constexpr std::size_t kMaxTotalPoints = 100'000;
constexpr std::uint32_t kMaxImageSide = 32'768;
// Free points may lie outside the image, whose normalized coordinates run from 0 to 1; each
// coordinate may reach from -128 to 128.
constexpr double kFreePointBound = 128;

// ---- Member checks ------------------------------------------------------------

bool finite_number(const Json* v, double& out) {
  // `out` may already be written when the answer is false, so callers read it only after true. A
  // numeric string such as "1" is not a number here.
  if (v == nullptr || !v->is_number()) return false;
  out = v->get<double>();
  return std::isfinite(out);
}

// Only the lower bound can be exclusive; the upper one is part of the range. With 0 excluded and
// upper 0.5, a value of 0 fails and 0.5 passes.
bool number_between(const Json* v, double lower, bool lower_included, double upper) {
  double d = 0;
  if (!finite_number(v, d)) return false;
  return (lower_included ? d >= lower : d > lower) && d <= upper;
}

// A JSON number written without sign, fraction or exponent.
bool unsigned_integer_between(const Json* v, std::uint64_t lower, std::uint64_t upper) {
  if (v == nullptr) return false;
  std::uint64_t n = 0;
  // The parser stores a plain 7 as unsigned, but a tree built in code may hold it as a signed
  // integer, which the second branch accepts once it is known not to be negative. A float such as
  // 7.0 fits neither branch and is refused.
  if (v->is_number_unsigned()) {
    n = v->get<std::uint64_t>();
  } else if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
    n = static_cast<std::uint64_t>(v->get<std::int64_t>());
  } else {
    return false;
  }
  return n >= lower && n <= upper;
}

// The length is tested first, so front() is not called on empty text. "#1a2B3c" and "#1a2B3c80"
// pass; "#fff" is too short.
bool valid_color(std::string_view text) {
  if ((text.size() != 7 && text.size() != 9) || text.front() != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// is_string must come before get_ref, which throws when the value has another type.
bool color_member(const Json* v) { return v != nullptr && v->is_string() && valid_color(v->get_ref<const std::string&>()); }

// The limit counts Unicode scalar values, not bytes, so "é" in its single-character form costs
// one. Text for which scalar_count gives no count is refused.
bool text_member(const Json* v, std::size_t max_characters, bool not_blank) {
  if (v == nullptr || !v->is_string()) return false;
  const auto& text = v->get_ref<const std::string&>();
  auto count = core::unicode_text::scalar_count(text);
  if (!count || *count > max_characters) return false;
  return !not_blank || !core::unicode_text::is_blank(text);
}

bool word_member(const Json* v, Words words) {
  return v != nullptr && v->is_string() &&
         std::find(words.begin(), words.end(), std::string_view(v->get_ref<const std::string&>())) != words.end();
}

// A ProjectPoint or ProjectRect: an object with exactly the record's keys
// holding numbers, or an array of exactly that many numbers; each within bounds.
bool numbers_record(const Json* v, std::span<const std::string_view> keys, double out[]) {
  // Fills `out` in the order of `keys` for both forms, so callers can index it by position. `out`
  // needs room for one number per key and may be partly written on failure.
  if (v == nullptr) return false;
  if (v->is_array()) {
    if (v->size() != keys.size()) return false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!finite_number(&(*v)[i], out[i])) return false;
    }
    return true;
  }
  // Equal size plus every key found leaves no room for an extra member: {"x":0,"y":0,"z":0} has
  // three members and fails for a point.
  if (!v->is_object() || v->size() != keys.size()) return false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto it = v->find(keys[i]);
    if (it == v->end() || !finite_number(&*it, out[i])) return false;
  }
  return true;
}

// Both bounds are inclusive. numbers_record has to stay first in the condition, since `p` is
// uninitialized until it succeeds.
bool point_within(const Json* v, double low, double high) {
  static constexpr std::string_view kKeys[] = {"x", "y"};
  double p[2];
  return numbers_record(v, kKeys, p) && p[0] >= low && p[0] <= high && p[1] >= low && p[1] <= high;
}

bool normalized_point(const Json* v) { return point_within(v, 0, 1); }
bool free_point(const Json* v) { return point_within(v, -kFreePointBound, kFreePointBound); }

// Accepts rectangles of positive size that lie wholly in the unit square. With x 0.25, a width of
// 0.75 ends at 1 and passes, while 0.8 ends at 1.05 and fails.
bool rect_member(const Json* v) {
  static constexpr std::string_view kKeys[] = {"x", "y", "width", "height"};
  double r[4];
  return numbers_record(v, kKeys, r) && r[0] >= 0 && r[1] >= 0 && r[2] > 0 && r[3] > 0 && r[0] + r[2] <= 1 &&
         r[1] + r[3] <= 1;
}

// `count` is set only when the whole list passes. The size is tested before the loop, so an
// overlong list is refused without being walked.
bool points_member(const Json* v, std::size_t& count) {
  if (v == nullptr || !v->is_array() || v->size() < 2 || v->size() > kMaxTotalPoints) return false;
  for (const auto& point : *v) {
    if (!normalized_point(&point)) return false;
  }
  count = v->size();
  return true;
}

// ---- The kind table ---------------------------------------------------------------

enum class Check {
  normalized_point,
  free_point,
  text_point,  // free with `textLayout` "inline", else normalized
  rect,
  text,        // string of at most `max_characters`, not blank
  word,        // one of `words`
  number,      // within lower (included or not) .. upper
  integer,     // unsigned integer within lower .. upper
  color,
  boolean,
  points,      // 2..100,000 normalized points, counted towards the total
};

// One row of data that passes() interprets. Only the fields its `check` uses have an effect:
// `lower` and `upper` for number and integer, `lower_included` for number alone, `max_characters`
// for text and `words` for word. Without `optional`, an absent member fails.
struct MemberRule {
  std::string_view key;
  Check check;
  bool optional = false;
  double lower = 0;
  bool lower_included = true;
  double upper = 0;
  std::size_t max_characters = 0;
  Words words = {};
};

// `required` and `optional` together are the full set of keys the kind may carry, while `members`
// judges values. A key without a row in `members` must be judged elsewhere, as `kind` and `id` are
// in valid_annotation and the common stroke members in kStrokeMembers.
struct KindRule {
  std::string_view kind;
  Words required;
  Words optional;
  std::span<const MemberRule> members;
};

constexpr std::string_view kColorSpaceWords[] = {"srgb", "display-p3"};
constexpr std::string_view kStrokeStyleWords[] = {"solid", "dashed", "dotted"};
constexpr std::string_view kInlineWords[] = {"inline"};
constexpr std::string_view kDirectionWords[] = {"right", "left"};
constexpr std::string_view kHeadWords[] = {"dot", "arrow", "none"};
constexpr std::string_view kSpotlightWords[] = {"spotlight"};
constexpr std::string_view kRedactionModeWords[] = {"mosaic", "blur", "solid"};

// Tag, highlight, redaction and mosaicStroke are not in this list, so their own tables hold
// whatever colour, opacity and colour space checks they need.
constexpr std::string_view kStrokeKinds[] = {"qr",        "pen",     "text",      "arrow",      "line",
                                             "number",    "rectangle", "ellipse", "measurement"};
// This list decides together with the optional keys of the kind. For "qr", kStrokeOptional names
// hdrGain, but the kind is not listed here, so a qr annotation with hdrGain is refused.
constexpr std::string_view kHdrKinds[] = {"tag",    "pen",     "text",      "line",      "arrow",
                                          "number", "ellipse", "highlight", "rectangle", "measurement"};

// The members every stroke kind carries, checked before the kind's own rule.
constexpr MemberRule kStrokeMembers[] = {
    {.key = "strokeStyle", .check = Check::word, .optional = true, .words = kStrokeStyleWords},
    {.key = "color", .check = Check::color},
    {.key = "opacity", .check = Check::number, .lower = 0, .upper = 1},
    {.key = "strokeWidth", .check = Check::number, .lower = 0, .upper = 0.2},
    {.key = "colorSpace", .check = Check::word, .optional = true, .words = kColorSpaceWords},
};

// Not marked optional because valid_annotation applies it only after finding the member.
constexpr MemberRule kHdrGain = {.key = "hdrGain", .check = Check::number, .lower = 1, .upper = 4};

// "inline" is the one accepted word; it also switches text_point members to the wider free bounds.
constexpr MemberRule kTextLayout = {.key = "textLayout", .check = Check::word, .optional = true, .words = kInlineWords};
constexpr MemberRule kOptionalColorSpace = {
    .key = "colorSpace", .check = Check::word, .optional = true, .words = kColorSpaceWords};

constexpr std::string_view kQrRequired[] = {"kind", "id", "color", "opacity", "strokeWidth", "origin", "size", "data"};
// Shared by qr, pen, number and measurement, so a key added here gets past exact_keys for all
// four.
constexpr std::string_view kStrokeOptional[] = {"colorSpace", "strokeStyle", "hdrGain"};
constexpr MemberRule kQrMembers[] = {
    {.key = "origin", .check = Check::normalized_point},
    {.key = "data", .check = Check::text, .max_characters = 512},
    {.key = "size", .check = Check::number, .lower = 0, .lower_included = false, .upper = 1},
};

constexpr std::string_view kPenRequired[] = {"kind", "id", "color", "opacity", "strokeWidth", "points"};
constexpr MemberRule kPenMembers[] = {{.key = "points", .check = Check::points}};

constexpr std::string_view kTextRequired[] = {"kind",   "id",   "color",   "opacity",
                                              "strokeWidth", "origin", "text", "fontSize"};
constexpr std::string_view kTextOptional[] = {"colorSpace", "strokeStyle", "textLayout", "hdrGain"};
constexpr MemberRule kTextMembers[] = {
    {.key = "origin", .check = Check::text_point},
    {.key = "text", .check = Check::text, .max_characters = 500},
    {.key = "fontSize", .check = Check::number, .lower = 0, .lower_included = false, .upper = 0.5},
    kTextLayout,
};

constexpr std::string_view kTagRequired[] = {"kind", "id", "anchor", "direction", "text", "fontSize", "color",
                                             "opacity"};
constexpr std::string_view kTagOptional[] = {"colorSpace", "textLayout", "hdrGain"};
// The colour, opacity and colour space rows stand here because a tag does not pass through
// kStrokeMembers. An anchor at x 1.5, y 0.2 passes only when textLayout is "inline".
constexpr MemberRule kTagMembers[] = {
    {.key = "anchor", .check = Check::text_point},
    {.key = "text", .check = Check::text, .max_characters = 500},
    {.key = "direction", .check = Check::word, .words = kDirectionWords},
    {.key = "fontSize", .check = Check::number, .lower = 0, .lower_included = false, .upper = 0.5},
    {.key = "color", .check = Check::color},
    {.key = "opacity", .check = Check::number, .lower = 0, .upper = 1},
    kOptionalColorSpace,
    kTextLayout,
};

constexpr std::string_view kLineRequired[] = {"kind", "id", "color", "opacity", "strokeWidth", "start", "end"};
constexpr std::string_view kLineOptional[] = {"colorSpace", "strokeStyle", "control", "hdrGain", "startHead",
                                              "endHead"};
// Serves both arrow and line. The ends and the control point may leave the image, and each head is
// optional on its own.
constexpr MemberRule kLineMembers[] = {
    {.key = "start", .check = Check::free_point},
    {.key = "end", .check = Check::free_point},
    {.key = "control", .check = Check::free_point, .optional = true},
    {.key = "startHead", .check = Check::word, .optional = true, .words = kHeadWords},
    {.key = "endHead", .check = Check::word, .optional = true, .words = kHeadWords},
};

constexpr std::string_view kNumberRequired[] = {"kind", "id", "color", "opacity", "strokeWidth", "center", "value"};
// strokeWidth is checked twice for this kind: kStrokeMembers lets 0 through, and the row here then
// refuses it.
constexpr MemberRule kNumberMembers[] = {
    {.key = "center", .check = Check::normalized_point},
    {.key = "value", .check = Check::integer, .lower = 0, .upper = 9999},
    {.key = "strokeWidth", .check = Check::number, .lower = 0, .lower_included = false, .upper = 0.2},
};

constexpr std::string_view kShapeRequired[] = {"kind", "id", "color", "opacity", "strokeWidth", "rect"};
constexpr std::string_view kShapeOptional[] = {"colorSpace",  "strokeStyle",   "fillColor",   "hdrGain",
                                               "fillOpacity", "borderVisible", "cornerRadius"};
// Serves rectangle and ellipse. The optional members do not depend on each other, so fillOpacity
// may come without fillColor.
constexpr MemberRule kShapeMembers[] = {
    {.key = "rect", .check = Check::rect},
    {.key = "fillColor", .check = Check::color, .optional = true},
    {.key = "fillOpacity", .check = Check::number, .optional = true, .lower = 0, .upper = 1},
    {.key = "cornerRadius", .check = Check::number, .optional = true, .lower = 0, .upper = 1},
    {.key = "borderVisible", .check = Check::boolean, .optional = true},
};

constexpr std::string_view kMeasurementRequired[] = {"kind", "id", "color", "opacity", "strokeWidth", "start", "end"};
// Unlike the ends of a line, these must lie within the image: a start at x 1.2 is fine for a line
// but refused here.
constexpr MemberRule kMeasurementMembers[] = {
    {.key = "start", .check = Check::normalized_point},
    {.key = "end", .check = Check::normalized_point},
};

constexpr std::string_view kHighlightRequired[] = {"kind", "id", "rect", "color", "opacity"};
constexpr std::string_view kHighlightOptional[] = {"colorSpace", "mode", "hdrGain"};
// Opacity must be above 0 here, whereas the stroke kinds and tags accept 0.
constexpr MemberRule kHighlightMembers[] = {
    {.key = "mode", .check = Check::word, .optional = true, .words = kSpotlightWords},
    {.key = "rect", .check = Check::rect},
    {.key = "color", .check = Check::color},
    {.key = "opacity", .check = Check::number, .lower = 0, .lower_included = false, .upper = 1},
    kOptionalColorSpace,
};

constexpr std::string_view kRedactionRequired[] = {"kind", "id", "mode", "rect", "strength", "color"};
constexpr std::string_view kRedactionOptional[] = {"colorSpace"};
constexpr MemberRule kRedactionMembers[] = {
    {.key = "rect", .check = Check::rect},
    {.key = "mode", .check = Check::word, .words = kRedactionModeWords},
    {.key = "strength", .check = Check::number, .lower = 1, .upper = 64},
    {.key = "color", .check = Check::color},
    kOptionalColorSpace,
};

constexpr std::string_view kMosaicRequired[] = {"kind", "id", "points", "diameter", "strength"};
// Strength is an integer here but any number in a redaction, so 12.5 passes there and fails here.
constexpr MemberRule kMosaicMembers[] = {
    {.key = "points", .check = Check::points},
    {.key = "diameter", .check = Check::number, .lower = 0.001, .upper = 0.2},
    {.key = "strength", .check = Check::integer, .lower = 1, .upper = 64},
};

// A kind word with no entry here refuses the annotation. A new kind needs an entry, and also a
// place in kStrokeKinds or kHdrKinds if it is to carry the stroke members or hdrGain. The empty
// optional list of mosaicStroke limits it to its five required keys.
constexpr KindRule kKindRules[] = {
    {"qr", kQrRequired, kStrokeOptional, kQrMembers},
    {"pen", kPenRequired, kStrokeOptional, kPenMembers},
    {"text", kTextRequired, kTextOptional, kTextMembers},
    {"tag", kTagRequired, kTagOptional, kTagMembers},
    {"arrow", kLineRequired, kLineOptional, kLineMembers},
    {"line", kLineRequired, kLineOptional, kLineMembers},
    {"number", kNumberRequired, kStrokeOptional, kNumberMembers},
    {"rectangle", kShapeRequired, kShapeOptional, kShapeMembers},
    {"ellipse", kShapeRequired, kShapeOptional, kShapeMembers},
    {"measurement", kMeasurementRequired, kStrokeOptional, kMeasurementMembers},
    {"highlight", kHighlightRequired, kHighlightOptional, kHighlightMembers},
    {"redaction", kRedactionRequired, kRedactionOptional, kRedactionMembers},
    {"mosaicStroke", kMosaicRequired, {}, kMosaicMembers},
};

bool contains(Words words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Returns a pointer into `object`, valid while the object is unchanged, or null when the key is
// absent; the member checks take null as failure.
const Json* member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The first loop finds missing required keys, the second finds keys in neither list, such as a
// misspelled optional one.
bool exact_keys(const Json& object, Words required, Words optional) {
  for (auto key : required) {
    if (member(object, key) == nullptr) return false;
  }
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!contains(required, it.key()) && !contains(optional, it.key())) return false;
  }
  return true;
}

// A textLayout of the wrong type just counts as not inline here; the kTextLayout row is what
// refuses it.
bool inline_layout(const Json& object) {
  const Json* layout = member(object, "textLayout");
  return layout != nullptr && layout->is_string() && layout->get_ref<const std::string&>() == "inline";
}

bool passes(const Json& object, const MemberRule& rule, std::size_t& points) {
  const Json* v = member(object, rule.key);
  // Absence is settled before any check runs, so an optional member may be missing but, once
  // present, must be valid.
  if (v == nullptr) return rule.optional;
  switch (rule.check) {
    case Check::normalized_point: return normalized_point(v);
    case Check::free_point: return free_point(v);
    case Check::text_point: return inline_layout(object) ? free_point(v) : normalized_point(v);
    case Check::rect: return rect_member(v);
    case Check::text: return text_member(v, rule.max_characters, true);
    case Check::word: return word_member(v, rule.words);
    case Check::number: return number_between(v, rule.lower, rule.lower_included, rule.upper);
    // The bounds are stored as doubles to share the fields of the number check; the whole numbers
    // in the tables convert exactly.
    case Check::integer:
      return unsigned_integer_between(v, static_cast<std::uint64_t>(rule.lower), static_cast<std::uint64_t>(rule.upper));
    case Check::color: return color_member(v);
    case Check::boolean: return v->is_boolean();
    // Sets `points` rather than adding to it, which is enough because no kind has more than one
    // points row.
    case Check::points: return points_member(v, points);
  }
  return false;
}

bool passes_all(const Json& object, std::span<const MemberRule> rules, std::size_t& points) {
  return std::all_of(rules.begin(), rules.end(), [&](const MemberRule& r) { return passes(object, r, points); });
}

// `ids` and `total_points` carry over from one annotation to the next, so both must start empty
// for each project.
bool valid_annotation(const Json& annotation, std::unordered_set<std::string_view>& ids, std::size_t& total_points) {
  if (!annotation.is_object()) return false;
  const Json* kind = member(annotation, "kind");
  const Json* id = member(annotation, "id");
  // A blank kind needs no test of its own, because it matches no entry in kKindRules.
  if (!text_member(kind, 32, false)) return false;
  if (!text_member(id, 128, true)) return false;
  const std::string& kind_word = kind->get_ref<const std::string&>();

  std::size_t points = 0;
  if (contains(kStrokeKinds, kind_word) && !passes_all(annotation, kStrokeMembers, points)) return false;
  // The kind tables have no row for hdrGain, so its range is checked only here: 1 and 4 pass, 4.5
  // fails.
  if (member(annotation, "hdrGain") != nullptr &&
      (!contains(kHdrKinds, kind_word) || !passes(annotation, kHdrGain, points))) {
    return false;
  }
  auto rule = std::find_if(std::begin(kKindRules), std::end(kKindRules),
                           [&](const KindRule& r) { return r.kind == kind_word; });
  if (rule == std::end(kKindRules)) return false;
  if (!exact_keys(annotation, rule->required, rule->optional)) return false;
  if (!passes_all(annotation, rule->members, points)) return false;

  // insert reports an id that is already present, so ids must be unique across all kinds, not just
  // within one.
  if (!ids.insert(id->get_ref<const std::string&>()).second) return false;
  // `points` is 0 for kinds without a point list. Two pen strokes of 60,000 points each pass on
  // their own, but the second brings the total to 120,000 and is refused.
  total_points += points;
  return total_points <= kMaxTotalPoints;
}

// Both colours are checked whatever the background kind, so secondary_color must be well formed
// even where the kind is `original`.
bool valid_background(const ScreenshotProjectBackground& b) {
  if (!valid_color(b.color) || !valid_color(b.secondary_color)) return false;
  // 0 and 360 are both accepted.
  if (!std::isfinite(b.angle_degrees) || b.angle_degrees < 0 || b.angle_degrees > 360) return false;
  // A transparent background may have neither rounded corners nor a shadow; its padding is not
  // restricted.
  if (b.kind == BackgroundKind::transparent && (b.corner_radius != BackgroundSpacing::none || b.shadow)) return false;
  return true;
}

bool unit_interval(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

}  // namespace

bool validate_screenshot_project(const ScreenshotEditProject& p) {
  // These two numbers match the defaults in ScreenshotEditProject and ScreenshotProjectDocument. A
  // change of either must be made in both places, or newly created projects will be refused.
  if (p.schema_version != 2) return false;
  if (p.document.version != 3) return false;
  if (p.source.width_pixels < 1 || p.source.width_pixels > kMaxImageSide) return false;
  if (p.source.height_pixels < 1 || p.source.height_pixels > kMaxImageSide) return false;

  if (p.source.content_edges.size() > kMaxContentEdges) return false;
  for (const auto& edge : p.source.content_edges) {
    // start must be strictly below end, so an edge from 0.2 to 0.2 is refused.
    if (!unit_interval(edge.position) || !unit_interval(edge.start) || !unit_interval(edge.end) ||
        !(edge.start < edge.end)) {
      return false;
    }
  }

  const ProjectRect& crop = p.document.crop;
  if (!std::isfinite(crop.x) || !std::isfinite(crop.y) || !std::isfinite(crop.width) || !std::isfinite(crop.height))
    return false;
  // The same rule as rect_member, applied to the decoded crop: positive size and wholly inside the
  // unit square. With x 0.5, a width of 0.5 passes and 0.6 fails.
  if (!(crop.x + crop.width <= 1) || !(crop.height > 0) || !(crop.width > 0) || !(crop.y >= 0) || !(crop.x >= 0) ||
      !(crop.y + crop.height <= 1)) {
    return false;
  }

  // The count is tested before the loop, which also bounds what ids.reserve asks for.
  if (p.document.annotations.size() > kMaxAnnotations) return false;
  if (!valid_background(p.export_settings.background)) return false;

  // Holds views of the id strings inside the annotations, which `p` keeps alive and unchanged for
  // the whole call.
  std::unordered_set<std::string_view> ids;
  ids.reserve(p.document.annotations.size());
  std::size_t total_points = 0;
  for (const auto& annotation : p.document.annotations) {
    if (!valid_annotation(annotation, ids, total_points)) return false;
  }

  // Comes after the loop because `ids` must be complete. No selection passes; a selected id must
  // name one of the annotations, so with no annotations it fails.
  return !p.document.selected_id || ids.contains(*p.document.selected_id);
}

}  // namespace velmora::history::screenshot_project
