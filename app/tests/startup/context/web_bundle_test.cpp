// The embedded web interface as a web view receives it: lookup fallbacks,
// content types, the document's policy and the script hashes it lists.

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <set>
#include <string>
#include <vector>

#include "core/base64.h"
#include "startup/context/application_context.h"
#include "startup/context/web_bundle.h"

namespace velmora::startup::context {
namespace {

// Makes the Brotli streams for the hand-built bundles below. The buffer is sized for the worst
// case with some room to spare.
std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  // `size` goes in as the room in the buffer and comes out as the number of bytes written, so the
  // buffer is cut to it afterwards. 22 is the window size as a power of two.
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// Builds the source expression a content security policy uses for a script hash, single quotes
// included, from the raw digest and not from its hexadecimal form.
std::string sha256_source(std::string_view content) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
  return "'sha256-" + core::base64::encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "'";
}

// The base policy comes from the application context itself, so these tests follow a change of the
// policy without being edited.
const std::string kPolicy = policy_text(build_application_context(embedded_web_bundle()).value().content_security_policy);

TEST(WebBundle, UnknownPathsGetTheDocumentAndAssetsTheirOwnTypeWithoutPolicy) {
  WebAssetBundle bundle = embedded_web_bundle();
  std::string script, style;
  for (const WebAssetEntry& entry : bundle.assets) {
    // Takes the first script and the first style sheet the bundle happens to hold, so the test
    // does not depend on their file names.
    if (script.empty() && entry.path.ends_with(".js")) script = entry.path;
    if (style.empty() && entry.path.ends_with(".css")) style = entry.path;
  }
  ASSERT_FALSE(script.empty());
  ASSERT_FALSE(style.empty());
  struct Case {
    std::string request;
    std::string served;
    std::string type;
  };
  // The query and the fragment are dropped before the lookup. The content type follows the file
  // served and not the name requested: "/assets/nope.js" does not exist, so it gets the document
  // as text/html.
  const Case cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html?view=settings#top", "/index.html", "text/html"},
      {"/assets/nope.js", "/index.html", "text/html"},
      {"/history", "/index.html", "text/html"},
      {script + "?v=2", script, "text/javascript"},
      {style, style, "text/css"},
      {"/.vite/manifest.json", "/.vite/manifest.json", "application/json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    auto served = resolve_web_asset(bundle, kPolicy, c.request);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->path, c.served);
    EXPECT_EQ(served->content_type, c.type);
    // Only the document carries a policy; scripts, styles and JSON come without one.
    EXPECT_EQ(served->content_security_policy.has_value(), c.type == "text/html");
    EXPECT_FALSE(served->content.empty());
  }
}

TEST(WebBundle, DocumentPolicyListsExactlyTheScriptsTheBundleServes) {
  WebAssetBundle bundle = embedded_web_bundle();
  auto document = resolve_web_asset(bundle, kPolicy, "/");
  ASSERT_TRUE(document && document->content_security_policy);
  const std::string& policy = *document->content_security_policy;
  // rfind with position 0 can match only at the start, so this is a prefix test. The blank after
  // 'self' shows that at least one more source follows.
  EXPECT_EQ(policy.rfind(kPolicy + "; script-src 'self' ", 0), 0u) << policy;
  // The styles get no hash on purpose: a browser ignores 'unsafe-inline' in a directive that also
  // lists a hash.
  EXPECT_NE(policy.find("; style-src 'self' 'unsafe-inline';"), std::string::npos) << policy;

  std::set<std::string> listed;
  // 18 is the length of the text searched for, its last blank included. Everything up to the end
  // is taken as sources, so script-src has to be the last directive.
  std::string sources = policy.substr(policy.find("script-src 'self' ") + 18);
  for (std::size_t at = 0; at < sources.size();) {
    std::size_t blank = sources.find(' ', at);
    // The last source has no blank after it; taking the end of the text instead lets the step
    // below move past the end and finish the loop.
    if (blank == std::string::npos) blank = sources.size();
    listed.insert(sources.substr(at, blank - at));
    at = blank + 1;
  }
  std::set<std::string> scripts;
  for (const WebAssetEntry& entry : bundle.assets) {
    if (!entry.path.ends_with(".js")) continue;
    // The hash has to cover the decompressed text, because that is what the browser runs and
    // hashes.
    auto content = decompress(entry.data);
    ASSERT_TRUE(content) << entry.path;
    scripts.insert(sha256_source(*content));
  }
  EXPECT_FALSE(scripts.empty());
  // Comparing sets catches both a script without its hash and a hash without its script, whatever
  // their order.
  EXPECT_EQ(listed, scripts);
  // A SHA-256 digest has 32 bytes, which make 44 base64 characters; with the 8 of `'sha256-` and
  // the closing quote that is 53.
  for (const std::string& hash : listed) EXPECT_EQ(hash.size(), 53u) << hash;
}

TEST(WebBundle, LookupTriesHtmlThenFolderIndexThenTheDocument) {
  const auto index = compress("<!doctype html><p>index");
  const auto about = compress("<!doctype html><p>about");
  const auto guide = compress("<!doctype html><p>guide");
  const WebAssetEntry assets[] = {
      {"/about.html", about}, {"/guide/index.html", guide}, {"/index.html", index}};
  WebAssetBundle bundle{assets, {}, {}};
  struct Case {
    std::string_view request;
    std::string_view served;
  };
  // "/about" finds a file once ".html" is added, "/guide" only as a folder with an index, with or
  // without its last slash, and "/nothing" falls through to the document.
  const Case cases[] = {
      {"/about", "/about.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/about.html#x", "/about.html"},
      {"/nothing", "/index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    auto served = resolve_web_asset(bundle, "default-src 'self'", c.request);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->path, c.served);
    // This bundle was built with its other two members empty, so the policy gains script-src
    // 'self' and no hash.
    EXPECT_EQ(served->content_security_policy, "default-src 'self'; script-src 'self'");
  }
}

TEST(WebBundle, DamagedStreamsAndAMissingDocumentAreErrors) {
  const auto whole = compress(std::string(5000, 'v'));
  std::vector<std::uint8_t> truncated(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
  // A complete stream with one byte behind it is damaged too: decompressing must use up its whole
  // input.
  std::vector<std::uint8_t> trailing = whole;
  trailing.push_back(0);
  std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff};
  // The undamaged stream has to work, or the failures below would prove nothing.
  EXPECT_EQ(decompress(whole).value(), std::string(5000, 'v'));
  for (const auto* stream : {&truncated, &trailing, &garbage}) {
    EXPECT_EQ(decompress(*stream).error(), WebBundleError::corrupt);
  }
  const WebAssetEntry broken[] = {{"/index.html", garbage}};
  // A document that is present but unreadable is reported as corrupt, not as missing.
  EXPECT_EQ(resolve_web_asset({broken, {}, {}}, "", "/").error(), WebBundleError::corrupt);
  const WebAssetEntry no_document[] = {{"/a.js", whole}};
  // The only asset here is intact, but it is no substitute for the document; building the context
  // fails for the same reason, with its own error type.
  EXPECT_EQ(resolve_web_asset({no_document, {}, {}}, "", "/").error(), WebBundleError::no_document);
  EXPECT_EQ(build_application_context({no_document, {}, {}}).error(), ContextError::no_document);
}

}  // namespace
}  // namespace velmora::startup::context
