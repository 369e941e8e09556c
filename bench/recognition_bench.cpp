// Recognition end to end (process start to answer), each beside the Debian tool
// doing the same work in the same run:
//   recognize-text of a 1080p screenshot: at most 1.2x `tesseract source.png -
//     -l chi_sim+chi_tra+eng`, and under 8 s median pinned to two cores
//     (`taskset -c 0,1`)
//   recognize-qr: at most 1.2x `zbarimg -q --raw source.png`
//   translate-text en->es: at most 1.2x `apertium -u eng-spa` on the same text

#include <cstdio>

#include "bench_support.h"
#include "core/base64.h"
#include "core/uuid.h"

namespace {

using velmora::bench::native_helper;

struct Fixture {
  // A reference, because the fixture is allocated once and not deleted: a Scratch held by value
  // here would not have its destructor run at exit.
  const velmora::bench::Scratch& root = velmora::bench::scratch_removed_at_exit();
  // Names the session folder and also goes into the request as sessionId, so the two have to stay
  // the same value.
  std::string session = velmora::core::Uuid::v4().to_string();
  std::string folder;
  std::string text_source;  // a 1080p screenshot of text
  std::string qr_source;    // a 1080p screenshot holding one QR code
  std::string frame;        // the translate-text request frame
  std::string fox;          // its text alone, for apertium
};

// The text is pasted into a JSON string without escaping, so it must stay free of quotes,
// backslashes and line breaks.
constexpr const char* kFox =
    "The quick brown fox jumps over the lazy dog. Velmora keeps every screenshot and recording on this computer.";

Fixture& fixture() {
  static Fixture* f = [] {
    auto* made = new Fixture;
    made->folder = made->root.file(made->session);
    std::filesystem::create_directory(made->folder);
    made->text_source = made->root.file("text.png");
    made->qr_source = made->root.file("qr.png");
    using velmora::bench::run;
    // The adjacent literals join into one argument, and their line breaks split the drawn text
    // into five lines.
    run({"convert", "-size", "1920x1080", "xc:white", "-font", "DejaVu-Sans", "-pointsize", "28", "-fill", "black",
         "-annotate", "+40+80",
         "Velmora keeps every screenshot and recording on this computer.\n"
         "Select a region, a window or a whole display, then annotate,\n"
         "copy, save or share the result. Text in screenshots can be\n"
         "recognised and translated offline, and QR codes are read too.\n"
         "Recordings can be trimmed, zoomed, captioned and exported.",
         made->text_source});
    const std::string code = made->root.file("code.png");
    // Each module of the code is 6 pixels wide with a margin of 2 modules. The small image is then
    // laid on a white 1080p canvas at (800, 400), so the reader has to find the code within a full
    // screenshot.
    run({"qrencode", "-s", "6", "-m", "2", "-o", code, "https://example.com/velmora/benchmark"});
    run({"convert", "-size", "1920x1080", "xc:white", code, "-geometry", "+800+400", "-composite", made->qr_source});
    const std::string json = std::string(R"({"schemaVersion":1,"text":")") + kFox +
                             R"(","sourceLanguage":"en","targetLanguage":"es"})";
    // The frame is a four-byte length, highest byte first, followed by the JSON. The request here
    // is 180 bytes long, so the prefix is 00 00 00 B4. A change to the text or the languages is
    // picked up through size().
    const std::uint32_t n = static_cast<std::uint32_t>(json.size());
    made->frame = made->root.file("frame.bin");
    // The braces build the string from four separate characters. A C string would end at the first
    // zero byte, and the upper bytes of so short a length are zero.
    velmora::bench::write_file(made->frame, std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                                                        static_cast<char>(n >> 8), static_cast<char>(n)} +
                                                json);
    made->fox = made->root.file("fox.txt");
    velmora::bench::write_file(made->fox, kFox);
    return made;
  }();
  return *f;
}

// The helper reads its source from `<session>/source.png`.
std::vector<std::string> helper_command(const char* word, const std::string& source,
                                        std::vector<std::string> prefix = {}) {
  // Every command reads the same source.png, and each call replaces it. A command must therefore
  // be run before the next one is built, or it would read the other benchmark's image.
  Fixture& f = fixture();
  const std::string path = f.folder + "/source.png";
  // Without overwrite_existing the second call would throw, as the file is already there from the
  // first.
  std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
  const std::string json =
      R"({"schemaVersion":1,"sessionId":")" + f.session + R"(","sourcePath":")" + path + "\"}";
  // The prefix goes in front of the helper, so {"taskset", "-c", "0,1"} gives taskset -c 0,1
  // <helper> recognize-text --request-json <base64>. With an empty prefix the helper itself is the
  // program.
  prefix.insert(prefix.end(), {native_helper(), word, "--request-json", velmora::core::base64::encode(json)});
  return prefix;
}

void BM_RecognizeText(benchmark::State& state) {
  // The arguments are evaluated before time_program is entered, so building the fixture and
  // copying the image stay out of the figure.
  velmora::bench::time_program(state, helper_command("recognize-text", fixture().text_source));
}
BENCHMARK(BM_RecognizeText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_TesseractCli(benchmark::State& state) {
  velmora::bench::time_program(state, {"tesseract", fixture().text_source, "-", "-l", "chi_sim+chi_tra+eng"});
}
BENCHMARK(BM_TesseractCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RecognizeTextOnTwoCores(benchmark::State& state) {
  // The helper inherits the processor mask taskset sets, and so do the threads it starts.
  velmora::bench::time_program(state,
                               helper_command("recognize-text", fixture().text_source, {"taskset", "-c", "0,1"}));
}
BENCHMARK(BM_RecognizeTextOnTwoCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RecognizeQr(benchmark::State& state) {
  velmora::bench::time_program(state, helper_command("recognize-qr", fixture().qr_source));
}
BENCHMARK(BM_RecognizeQr)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZbarimgCli(benchmark::State& state) {
  velmora::bench::time_program(state, {"zbarimg", "-q", "--raw", fixture().qr_source});
}
BENCHMARK(BM_ZbarimgCli)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TranslateText(benchmark::State& state) {
  // This command takes its request as a frame on standard input, not as an argument, so it needs
  // neither the session folder nor source.png.
  velmora::bench::time_program(state, {native_helper(), "translate-text"}, "/dev/null", fixture().frame);
}
BENCHMARK(BM_TranslateText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApertiumCli(benchmark::State& state) {
  // Apertium gets the bare sentence, as it would translate the JSON around it too. -u leaves out
  // the marks on unknown words.
  velmora::bench::time_program(state, {"apertium", "-u", "eng-spa"}, "/dev/null", fixture().fox);
}
BENCHMARK(BM_ApertiumCli)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
