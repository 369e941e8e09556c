/*
 * Checks which screenshot project documents can be read and written, and what exact text the
 * writer gives. The tests start from one small valid document, change one thing in its parsed
 * tree, its text or its decoded struct, and look at whether decoding, validation or encoding still
 * succeeds. Rules on values go through the tree; rules on spelling, such as repeated keys or 1e2,
 * need edits to the raw text. The shared constants and helpers are therefore part of the
 * expectations, and changing them can shift the meaning of many cases at once.
 */
#include <gtest/gtest.h>

#include <functional>

#include "history/screenshot_project.h"

namespace velmora::history::screenshot_project {
namespace {

using core::json::Json;

// Keys stand in the order the encoder writes and numbers are spelled as it spells them, because
// one test expects this text back byte for byte. Other tests search it for exact fragments such as
// "widthPixels":100, so even a harmless change here has to be carried over to them.
const char* const kBase =
    R"({"schemaVersion":2,"source":{"format":"png","kind":"region","widthPixels":100,"heightPixels":80,)"
    R"("colorSpace":"srgb"},"document":{"version":3,"crop":{"x":0,"y":0,"width":1,"height":1},"annotations":[],)"
    R"("selectedId":null},"export":{"format":"png","background":{"kind":"solid","color":"#112233",)"
    R"("secondaryColor":"#445566ff","angleDegrees":45,"padding":"small","cornerRadius":"small","shadow":true},)"
    R"("windowBackground":{"removeBackground":false,"keepShadow":true}}})";

// One valid annotation of every kind.
const char* const kAnnotations = R"([
  {"kind":"qr","id":"q","color":"#000000","opacity":1,"strokeWidth":0.01,"origin":{"x":0.1,"y":0.1},"size":0.2,"data":"https://x"},
  {"kind":"pen","id":"p","color":"#ff0000","opacity":1,"strokeWidth":0.01,"points":[[0,0],[1,1]]},
  {"kind":"text","id":"t","color":"#000000","opacity":1,"strokeWidth":0,"origin":{"x":0.1,"y":0.1},"text":"hi","fontSize":0.05},
  {"kind":"tag","id":"g","anchor":[0.5,0.5],"direction":"left","text":"x","fontSize":0.1,"color":"#abcdef","opacity":0.5},
  {"kind":"arrow","id":"a","color":"#000000","opacity":1,"strokeWidth":0.01,"start":{"x":-128,"y":128},"end":[0,0]},
  {"kind":"line","id":"l","color":"#000000","opacity":1,"strokeWidth":0.01,"start":[0,0],"end":[1,1],"endHead":"dot"},
  {"kind":"number","id":"n","color":"#000000","opacity":1,"strokeWidth":0.01,"center":[0.5,0.5],"value":9999},
  {"kind":"rectangle","id":"r","color":"#000000","opacity":1,"strokeWidth":0.01,"rect":[0,0,0.5,0.5],"fillOpacity":0},
  {"kind":"ellipse","id":"e","color":"#000000","opacity":1,"strokeWidth":0.01,"rect":[0.5,0.5,0.5,0.5],"borderVisible":false},
  {"kind":"measurement","id":"s","color":"#000000","opacity":1,"strokeWidth":0.01,"start":[0,0],"end":[1,1]},
  {"kind":"highlight","id":"h","rect":{"x":0,"y":0,"width":1,"height":1},"color":"#ffff00","opacity":0.4},
  {"kind":"redaction","id":"d","mode":"blur","rect":[0.1,0.1,0.2,0.2],"strength":1.5,"color":"#000000"},
  {"kind":"mosaicStroke","id":"m","points":[[0,0],[0.5,0.5]],"diameter":0.05,"strength":64}
])";

// Parses both texts anew on each call, so a case can alter its copy without affecting the next
// one. The ids in the list are the handles that annotation() looks up, for example "p" for the pen
// and "m" for the mosaic stroke.
Json base_with_annotations() {
  Json j = Json::parse(kBase);
  j["document"]["annotations"] = Json::parse(kAnnotations);
  return j;
}

// Returns a reference into the given project, so assigning through it edits the document in place.
// Adding to the list can move its elements, so take the reference again after a push_back.
Json& annotation(Json& project, std::string_view id) {
  for (auto& a : project["document"]["annotations"]) {
    if (a["id"] == id) return a;
  }
  // A mistyped id must fail loudly; otherwise the case would run on an unchanged document and say
  // nothing about its rule.
  throw std::logic_error("no such annotation");
}

// Repeats the same point, which the document rules allow. That makes the count the one thing a
// case varies.
Json point_list(std::size_t count) {
  Json points = Json::array();
  for (std::size_t i = 0; i < count; ++i) points.push_back(Json::array({0.25, 0.75}));
  return points;
}

// Goes through text instead of handing over the tree, so the whole path of parsing, field checks
// and validation decides the result.
bool decodes(const Json& project) { return decode_screenshot_project(project.dump()).has_value(); }

// Each case takes the document holding all thirteen annotation kinds and applies a single change.
// The first case changes nothing and must pass, which is what lets a later refusal be put down to
// its change.
TEST(ScreenshotProjectValidation, AppliesTheDocumentAndAnnotationRules) {
  using Change = std::function<void(Json&)>;
  struct Case {
    const char* name;
    // A std::function, because the table mixes plain lambdas with ones from the makers below that
    // carry captured counts.
    Change change;
    bool accepted;
  };
  // Shows that points are limited over the whole document and not just per pen. Two pens of 40,000
  // points pass, so that size is fine for one pen, yet a third brings the total past 120,000 and
  // is refused. Size in bytes is not the reason: a point is written as [0.25,0.75] plus a comma,
  // 12 bytes, so the points take about 1.44 million bytes, well under 4 MiB.
  auto pens = [](int count, std::size_t points) {
    return [=](Json& j) {
      auto& list = j["document"]["annotations"];
      for (int i = 0; i < count; ++i) {
        // The ids pen0, pen1 and so on differ from each other and from those in the base list,
        // since a repeated id would be refused by itself.
        list.push_back({{"kind", "pen"}, {"id", "pen" + std::to_string(i)}, {"color", "#000000"}, {"opacity", 1},
                        {"strokeWidth", 0.01}, {"points", point_list(points)}});
      }
    };
  };
  // Fills the list with identical edges, which are allowed. With 513 edges the other values are
  // valid, so the count alone causes the refusal; with one edge from 0.5 to 0.5 the empty span
  // does.
  auto edges = [](std::size_t count, double start, double end, double position) {
    return [=](Json& j) {
      Json list = Json::array();
      for (std::size_t i = 0; i < count; ++i) {
        list.push_back({{"axis", "vertical"}, {"position", position}, {"start", start}, {"end", end}});
      }
      j["source"]["contentEdges"] = list;
    };
  };
  auto many_annotations = [](std::size_t total) {
    return [=](Json& j) {
      Json list = Json::array();
      for (std::size_t i = 0; i < total; ++i) {
        list.push_back({{"kind", "measurement"}, {"id", std::to_string(i)}, {"color", "#000000"}, {"opacity", 1},
                        {"strokeWidth", 0.01}, {"start", {0, 0}}, {"end", {1, 1}}});
      }
      // Replaces the list instead of adding to it, so the total is exact and the base annotations
      // do not count towards the 1000.
      j["document"]["annotations"] = list;
    };
  };
  // Limits mostly come as neighbours, one value that passes and one that does not: width 32768 and
  // 32769, angle 360 and 360.5, id length 128 and 129. The crop may reach the edge exactly, as x
  // 0.5 plus width 0.5 gives 1. The form of a number matters too: a number annotation accepts 9999
  // but not 5.0, and a mosaic stroke accepts strength 64 but not 64.0.
  const Case cases[] = {
      {"every kind", [](Json&) {}, true},
      {"schema 1", [](Json& j) { j["schemaVersion"] = 1; }, false},
      {"schema 3", [](Json& j) { j["schemaVersion"] = 3; }, false},
      {"document version 2", [](Json& j) { j["document"]["version"] = 2; }, false},
      {"width 32768", [](Json& j) { j["source"]["widthPixels"] = 32768; }, true},
      {"width 32769", [](Json& j) { j["source"]["widthPixels"] = 32769; }, false},
      {"width 0", [](Json& j) { j["source"]["widthPixels"] = 0; }, false},
      {"height 32769", [](Json& j) { j["source"]["heightPixels"] = 32769; }, false},
      {"512 edges", edges(512, 0, 1, 1), true},
      {"513 edges", edges(513, 0, 1, 0.5), false},
      {"edge start == end", edges(1, 0.5, 0.5, 0.5), false},
      {"crop sums to 1", [](Json& j) { j["document"]["crop"] = {0.5, 0, 0.5, 1}; }, true},
      {"crop width 0", [](Json& j) { j["document"]["crop"]["width"] = 0; }, false},
      {"crop y -0.1", [](Json& j) { j["document"]["crop"]["y"] = -0.1; }, false},
      {"1000 annotations", many_annotations(1000), true},
      {"1001 annotations", many_annotations(1001), false},
      {"angle 360", [](Json& j) { j["export"]["background"]["angleDegrees"] = 360; }, true},
      {"angle 360.5", [](Json& j) { j["export"]["background"]["angleDegrees"] = 360.5; }, false},
      {"transparent with shadow",
       [](Json& j) {
         // The shadow stays true from the base document, and the corners are cleared below so that
         // the shadow is the only conflict left.
         j["export"]["background"]["kind"] = "transparent";
         j["export"]["background"]["cornerRadius"] = "none";
       },
       false},
      {"transparent with corners",
       [](Json& j) {
         // The reverse of the case before: the shadow goes, and the base document's "small" corner
         // radius is what conflicts with a transparent background.
         j["export"]["background"]["kind"] = "transparent";
         j["export"]["background"]["shadow"] = false;
       },
       false},
      {"transparent plain",
       [](Json& j) {
         // With shadow and corners both off the background passes, although padding and both
         // colours keep their base values.
         j["export"]["background"]["kind"] = "transparent";
         j["export"]["background"]["shadow"] = false;
         j["export"]["background"]["cornerRadius"] = "none";
       },
       true},
      {"annotation array", [](Json& j) { j["document"]["annotations"].push_back(Json::array()); }, false},
      {"annotation string", [](Json& j) { j["document"]["annotations"].push_back("pen"); }, false},
      {"id blank", [](Json& j) { annotation(j, "p")["id"] = "  "; }, false},
      {"id 128", [](Json& j) { annotation(j, "p")["id"] = std::string(128, 'i'); }, true},
      {"id 129", [](Json& j) { annotation(j, "p")["id"] = std::string(129, 'i'); }, false},
      {"id repeated", [](Json& j) { annotation(j, "p")["id"] = "q"; }, false},
      {"id with leading space", [](Json& j) { annotation(j, "p")["id"] = " q"; }, true},
      {"kind capitalised", [](Json& j) { annotation(j, "p")["kind"] = "Pen"; }, false},
      {"kind unknown", [](Json& j) { annotation(j, "p")["kind"] = "star"; }, false},
      {"colour 3 digits", [](Json& j) { annotation(j, "p")["color"] = "#abc"; }, false},
      {"colour 5 digits", [](Json& j) { annotation(j, "p")["color"] = "#abcde"; }, false},
      {"colour mixed case", [](Json& j) { annotation(j, "p")["color"] = "#AbCdEf"; }, true},
      {"colour 8 digits", [](Json& j) { annotation(j, "p")["color"] = "#AbCdEf01"; }, true},
      {"colour non-ASCII", [](Json& j) { annotation(j, "p")["color"] = "#\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"; }, false},
      {"pen 1 point", [](Json& j) { annotation(j, "p")["points"] = point_list(1); }, false},
      {"point of 3", [](Json& j) { annotation(j, "p")["points"][0] = {0, 0, 0}; }, false},
      {"point third key", [](Json& j) { annotation(j, "p")["points"][0] = {{"x", 0}, {"y", 0}, {"z", 0}}; }, false},
      {"point past 1", [](Json& j) { annotation(j, "p")["points"][0] = {1.0000001, 0}; }, false},
      {"two pens of 40000", pens(2, 40000), true},
      {"three pens of 40000", pens(3, 40000), false},
      {"inline text outside",
       [](Json& j) {
         annotation(j, "t")["textLayout"] = "inline";
         // Inline text may start outside the image. The same x of -3 without the inline layout is
         // refused in the "text outside" case below.
         annotation(j, "t")["origin"] = {{"x", -3}, {"y", 100}};
       },
       true},
      {"inline text too far",
       [](Json& j) {
         annotation(j, "t")["textLayout"] = "inline";
         // Only y differs from the accepted case, 200 in place of 100, so inline origins are
         // bounded as well.
         annotation(j, "t")["origin"] = {{"x", -3}, {"y", 200}};
       },
       false},
      {"text outside", [](Json& j) { annotation(j, "t")["origin"] = {{"x", -3}, {"y", 0}}; }, false},
      {"text layout word", [](Json& j) { annotation(j, "t")["textLayout"] = "block"; }, false},
      {"arrow control past 128", [](Json& j) { annotation(j, "a")["control"] = {128.5, 0}; }, false},
      {"arrow head capitalised", [](Json& j) { annotation(j, "a")["startHead"] = "Arrow"; }, false},
      {"number 10000", [](Json& j) { annotation(j, "n")["value"] = 10000; }, false},
      {"number 5.0", [](Json& j) { annotation(j, "n")["value"] = 5.0; }, false},
      {"number -1", [](Json& j) { annotation(j, "n")["value"] = -1; }, false},
      {"number stroke 0", [](Json& j) { annotation(j, "n")["strokeWidth"] = 0; }, false},
      {"pen stroke 0", [](Json& j) { annotation(j, "p")["strokeWidth"] = 0; }, true},
      {"mosaic strength 64.0", [](Json& j) { annotation(j, "m")["strength"] = 64.0; }, false},
      {"mosaic strength 0", [](Json& j) { annotation(j, "m")["strength"] = 0; }, false},
      {"highlight opacity 0", [](Json& j) { annotation(j, "h")["opacity"] = 0; }, false},
      {"highlight spotlight", [](Json& j) { annotation(j, "h")["mode"] = "spotlight"; }, true},
      {"highlight other mode", [](Json& j) { annotation(j, "h")["mode"] = "dim"; }, false},
      {"hdr 4 on pen", [](Json& j) { annotation(j, "p")["hdrGain"] = 4; }, true},
      {"hdr 4.01", [](Json& j) { annotation(j, "p")["hdrGain"] = 4.01; }, false},
      {"hdr 0.99", [](Json& j) { annotation(j, "p")["hdrGain"] = 0.99; }, false},
      {"hdr on qr", [](Json& j) { annotation(j, "q")["hdrGain"] = 2; }, false},
      {"hdr on redaction", [](Json& j) { annotation(j, "d")["hdrGain"] = 2; }, false},
      {"hdr on mosaic", [](Json& j) { annotation(j, "m")["hdrGain"] = 2; }, false},
      {"tag stroke width", [](Json& j) { annotation(j, "g")["strokeWidth"] = 0.01; }, false},
      {"qr dashed", [](Json& j) { annotation(j, "q")["strokeStyle"] = "dashed"; }, true},
      {"mosaic colour", [](Json& j) { annotation(j, "m")["color"] = "#000000"; }, false},
      {"selected known", [](Json& j) { j["document"]["selectedId"] = "p"; }, true},
      {"selected unknown", [](Json& j) { j["document"]["selectedId"] = "zzz"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built inside the loop because each change edits the project in place.
    Json project = base_with_annotations();
    c.change(project);
    EXPECT_EQ(decodes(project), c.accepted);
  }
  // The bare document must pass by itself: an empty annotation list and absent content edges are
  // valid, and the other tests rely on it as their starting point.
  EXPECT_TRUE(decodes(Json::parse(kBase)));
}

// Covers the shape of the text: unknown, missing or repeated keys, number spelling, enum spelling,
// records given as arrays, and what may follow the document.
TEST(ScreenshotProjectReading, RefusesWhatTheRecordsDoNotDefine) {
  struct Case {
    const char* name;
    std::function<std::string()> text;
    bool accepted;
  };
  // For cases a parsed tree can express. A repeated key or the spelling 1e2 would not survive the
  // trip through a tree, so those use the text replacement below.
  auto changed = [](std::function<void(Json&)> f) {
    return [f] {
      Json j = Json::parse(kBase);
      f(j);
      return j.dump();
    };
  };
  const std::string base = kBase;
  auto replace = [&](const std::string& from, const std::string& to) {
    // Captures by copy because the arguments are temporaries of the table's initializer and are
    // gone when the loop calls this.
    return [=] {
      std::string s = base;
      // If the fragment is not found, find gives npos and replace throws std::out_of_range, so a
      // case that no longer matches the base text fails instead of testing it unchanged.
      s.replace(s.find(from), from.size(), to);
      return s;
    };
  };
  // A record may also be an array with its fields in fixed order: four numbers for the crop, or
  // format, kind, width, height and colour space for the source. Four source elements leave out
  // the colour space and fail, just as erasing that key does. An enum may be written as a name or
  // as an object with that name as key and null as value. Widths of 1920.0 and 1e2 are refused
  // although both are whole numbers.
  const Case cases[] = {
      {"empty", [] { return std::string(); }, false},
      {"extra key in source", changed([](Json& j) { j["source"]["scaleFactor"] = 2; }), false},
      {"extra key in background", changed([](Json& j) { j["export"]["background"]["blur"] = 1; }), false},
      {"fifth key in crop", changed([](Json& j) { j["document"]["crop"]["z"] = 0; }), false},
      {"schemaVersion twice", replace(R"("schemaVersion":2,)", R"("schemaVersion":2,"schemaVersion":2,)"), false},
      {"format as object", changed([](Json& j) { j["source"]["format"] = {{"jpeg", nullptr}}; }), true},
      {"format capitalised", changed([](Json& j) { j["source"]["format"] = "JPEG"; }), false},
      {"width as float", replace(R"("widthPixels":100)", R"("widthPixels":1920.0)"), false},
      {"width negative", replace(R"("widthPixels":100)", R"("widthPixels":-1)"), false},
      {"width exponent", replace(R"("widthPixels":100)", R"("widthPixels":1e2)"), false},
      {"crop as array", replace(R"({"x":0,"y":0,"width":1,"height":1})", "[0,0,1,1]"), true},
      {"crop array of 5", replace(R"({"x":0,"y":0,"width":1,"height":1})", "[0,0,1,1,0]"), false},
      {"source of five elements", replace(R"({"format":"png","kind":"region","widthPixels":100,"heightPixels":80,"colorSpace":"srgb"})",
                                          R"(["png","window",100,80,"display-p3"])"),
       true},
      {"source of four elements", replace(R"({"format":"png","kind":"region","widthPixels":100,"heightPixels":80,"colorSpace":"srgb"})",
                                          R"(["png","window",100,80])"),
       false},
      {"missing colorSpace", changed([](Json& j) { j["source"].erase("colorSpace"); }), false},
      {"missing shadow", changed([](Json& j) { j["export"]["background"].erase("shadow"); }), false},
      {"source kind unknown", changed([](Json& j) { j["source"]["kind"] = "screen"; }), false},
      {"trailing value", [] { return std::string(kBase) + " {}"; }, false},
      {"trailing white space", [] { return std::string(kBase) + " \n\n "; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_screenshot_project(c.text()).has_value(), c.accepted);
  }
}

TEST(ScreenshotProjectReading, BoundsTheTextBeforeParsing) {
  std::string text = kBase;
  // Trailing white space is accepted, so padding with spaces reaches the exact limit while the
  // document stays valid. The single byte added afterwards is then the only reason to refuse.
  text.resize(kMaxProjectBytes, ' ');
  EXPECT_TRUE(decode_screenshot_project(text).has_value());
  text.push_back(' ');
  EXPECT_FALSE(decode_screenshot_project(text).has_value());
}

TEST(ScreenshotProjectWriting, WritesRecordsInOrderAndAnnotationMembersSorted) {
  std::string text = kBase;
  // The 16 is the length of "annotations":[]. The new pen is untidy on purpose: its strokeWidth
  // 0.5e-1 comes out as 0.05, the point with y before x comes out sorted, the point given as an
  // array stays an array, and the repeated opacity is written once. A repeated key is tolerated
  // here, unlike in the records around it.
  text.replace(text.find(R"("annotations":[])"), 16,
               R"("annotations":[{"kind":"pen","id":"p","points":[[0,0],{"y":1,"x":1}],"color":"#000000",)"
               R"("opacity":1,"strokeWidth":0.5e-1,"opacity":1.0}])");
  // Cuts the 18 characters of the selectedId member. Its absence reads as no selection, and the
  // writer puts the null back.
  text.replace(text.find(R"(,"selectedId":null)"), 18, "");
  // Gives the frame in its object form and after kind; the expected text has it as a plain name
  // and before kind, since the record order is fixed.
  text.replace(text.find(R"("kind":"solid")"), 14, R"("kind":"solid","windowFrame":{"dark":null})");
  auto project = decode_screenshot_project(text);
  ASSERT_TRUE(project.has_value());
  project->source.content_edges.push_back({project_vocabulary::EdgeAxis::horizontal, 0.5, 0.25, 0.75});
  auto encoded = encode_screenshot_project(*project);
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ(*encoded,
            R"({"schemaVersion":2,"source":{"format":"png","kind":"region","widthPixels":100,"heightPixels":80,)"
            R"("colorSpace":"srgb","contentEdges":[{"axis":"horizontal","position":0.5,"start":0.25,"end":0.75}]},)"
            R"("document":{"version":3,"crop":{"x":0,"y":0,"width":1,"height":1},"annotations":[{"color":"#000000",)"
            R"("id":"p","kind":"pen","opacity":1,"points":[[0,0],{"x":1,"y":1}],"strokeWidth":0.05}],)"
            R"("selectedId":null},"export":{"format":"png","background":{"windowFrame":"dark","kind":"solid",)"
            R"("color":"#112233","secondaryColor":"#445566ff","angleDegrees":45,"padding":"small",)"
            R"("cornerRadius":"small","shadow":true},"windowBackground":{"removeBackground":false,"keepShadow":true}}})");
  // The written text has to be a fixed point: reading it and writing it again gives the same
  // bytes.
  auto again = decode_screenshot_project(*encoded);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(encode_screenshot_project(*again), encoded);

  auto plain = decode_screenshot_project(std::string(kBase));
  ASSERT_TRUE(plain.has_value());
  // Without edges or a window frame neither key is written, not even as null or an empty list.
  EXPECT_EQ(*encode_screenshot_project(*plain), kBase);
}

TEST(ScreenshotProjectWriting, RefusesInvalidOrOversizedDocuments) {
  auto project = decode_screenshot_project(std::string(kBase));
  ASSERT_TRUE(project.has_value());
  // Set on the struct after decoding, so it shows that the encoder validates what it is given and
  // does not rely on the decoder having done so.
  project->schema_version = 3;
  EXPECT_FALSE(encode_screenshot_project(*project).has_value());
  // Back to the valid version, so that size is the only thing wrong below.
  project->schema_version = 2;

  // 100,000 points of long doubles pass every check but write past 4 MiB.
  Json points = Json::array();
  // A point is written as 45 characters plus a comma, so 100,000 of them take about 4.6 million
  // bytes, against the 4,194,304 of 4 MiB.
  for (int i = 0; i < 50'000; ++i) points.push_back({{"x", 0.123456789012345}, {"y", 0.987654321098765}});
  for (const char* id : {"a", "b"}) {
    project->document.annotations.push_back({{"kind", "pen"}, {"id", id}, {"color", "#000000"}, {"opacity", 1},
                                             {"strokeWidth", 0.01}, {"points", points}});
  }
  // Validation passing first shows that the refusal on the next line comes from the length of the
  // text.
  EXPECT_TRUE(validate_screenshot_project(*project));
  EXPECT_FALSE(encode_screenshot_project(*project).has_value());
}

}  // namespace
}  // namespace velmora::history::screenshot_project
