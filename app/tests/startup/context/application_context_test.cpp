// The compiled-in context: which window may call which shell operation, the
// policy text, the version and the thread the context is built on.

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include "startup/context/application_context.h"

namespace velmora::startup::context {
namespace {

// value() throws if the context cannot be built, which fails the calling test at once instead of
// letting it go on with an error.
ApplicationContext context() { return build_application_context(embedded_web_bundle()).value(); }

// Each row asks the access list about one command for one window label; the refusals matter as
// much as the grants, since they show that a right given to one window does not spill over to
// another.
TEST(ApplicationContext, AccessListGrantsEachWindowOnlyItsOperations) {
  const ApplicationContext built = context();
  struct Case {
    const char* label;
    const char* key;
    bool allowed;
  };
  // A label family is matched with its hyphen: "pin-" may close even with nothing after it, while
  // "pinned" may not. Near names differ too: "history" may not close, but "history-quick" and
  // "history-editor-42" may. Closing and destroying are separate rights: the coordinator has only
  // the first, the settings window only the second.
  const Case cases[] = {
      {"pin-1", "plugin:window|close", true},
      {"pin-1", "plugin:window|start_dragging", true},
      {"pin-1", "plugin:dialog|open", false},
      {"pin-1", "plugin:dialog|save", false},
      {"pin-", "plugin:window|close", true},
      {"pinned", "plugin:window|close", false},
      {"coordinator", "plugin:window|hide", true},
      {"coordinator", "plugin:window|set_focus", true},
      {"coordinator", "plugin:dialog|save", true},
      {"coordinator", "plugin:window|close", true},
      {"coordinator", "plugin:window|destroy", false},
      {"settings", "plugin:window|destroy", true},
      {"settings", "plugin:dialog|open", true},
      {"settings", "plugin:window|close", false},
      {"capture-s1-d2", "plugin:dialog|save", true},
      {"capture-s1-d2", "plugin:dialog|open", false},
      {"capture-s1-d2", "plugin:window|close", false},
      {"capture-s1-d2", "plugin:window|hide", false},
      {"capture-s1-d2", "plugin:window|start_dragging", false},
      {"capture-s1-d2", "plugin:event|listen", true},
      {"recording-border", "plugin:event|listen", false},
      {"recording-border", "plugin:window|title", false},
      {"history", "plugin:window|scale_factor", true},
      {"history-editor-42", "plugin:window|close", true},
      {"history", "plugin:window|close", false},
      {"history-quick", "plugin:window|close", true},
      {"scroll-capture", "plugin:window|start_dragging", true},
      {"coordinator", "plugin:tray|new", false},
      {"coordinator", "plugin:global-shortcut|register", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.key);
    // The last argument says that the page comes from the application's own origin, so within this
    // loop only the label and the command decide.
    auto decision = built.access_list.check(c.key, c.label, true);
    EXPECT_EQ(decision.has_value(), c.allowed);
    if (!c.allowed) {
      // The refusal repeats the command key unchanged, for example "Command plugin:dialog|open not
      // allowed by ACL".
      EXPECT_EQ(decision.error(), std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
  // A page from anywhere but the application's origin gets nothing.
  EXPECT_FALSE(built.access_list.check("plugin:event|listen", "coordinator", false));
}

TEST(ApplicationContext, IdentityPolicyScopeAndUpdater) {
  const ApplicationContext built = context();
  EXPECT_EQ(built.product_name, "Velmora");
  EXPECT_EQ(built.version, "1.3.19");
  // The version exists as text and as numbers, and both must agree. The extra parentheses are
  // needed because the macro would otherwise split its arguments at the commas inside the braces.
  EXPECT_EQ(built.package.version, (SemanticVersion{1, 3, 19}));
  EXPECT_EQ(built.identifier, "com.velmora.desktop");
  EXPECT_EQ(policy_text(built.content_security_policy),
            "default-src 'self'; img-src 'self' asset: asset://localhost blob: data:; "
            "media-src 'self' asset: asset://localhost blob:; style-src 'self' 'unsafe-inline'");
  // The media server's origin is admitted for media and images only: scripts and styles never come from it.
  EXPECT_EQ(policy_text(with_media_origin(built.content_security_policy, "http://127.0.0.1:40123")),
            "default-src 'self'; img-src 'self' asset: asset://localhost blob: data: http://127.0.0.1:40123; "
            "media-src 'self' asset: asset://localhost blob: http://127.0.0.1:40123; style-src 'self' 'unsafe-inline'");
  // Without a media origin the policy stays as it was, with no stray blank or empty source added.
  EXPECT_EQ(policy_text(with_media_origin(built.content_security_policy, "")), policy_text(built.content_security_policy));
  EXPECT_EQ(built.asset_scope, (std::vector<std::string>{"$APPCACHE/**", "$APPDATA/**"}));
  EXPECT_EQ(built.helper_executables, std::vector<std::string>{"velmora-native"});
  // Asserted rather than expected, because endpoints[0] is read right below.
  ASSERT_EQ(built.updater.endpoints.size(), 1u);
  // A build configured without a channel carries two empty values.
  if (!built.updater.endpoints[0].empty() || !built.updater.pubkey.empty()) {
    // The condition is an "or", so a build with only one of the two values fails here: a key
    // without an endpoint misses the prefix, and an endpoint without a key misses the key's
    // length.
    EXPECT_TRUE(built.updater.endpoints[0].starts_with("https://"));
    EXPECT_TRUE(built.updater.endpoints[0].ends_with("/updates/latest.json"));
    EXPECT_EQ(built.updater.pubkey.size(), 152u);
  }
}

TEST(ApplicationContext, VersionsAreStrictlySemantic) {
  struct Case {
    const char* text;
    std::optional<SemanticVersion> version;
  };
  // Exactly three decimal numbers are accepted, without sign, letters or leading zeros, though a
  // plain 0 is fine. 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit number
  // can hold, and must be refused rather than wrap round to 0.
  const Case cases[] = {
      {"1.3.19", SemanticVersion{1, 3, 19}}, {"0.0.0", SemanticVersion{0, 0, 0}}, {"1.3", std::nullopt},
      {"1.3.19.1", std::nullopt},            {"01.3.19", std::nullopt},           {"1.-3.19", std::nullopt},
      {"1.3.x", std::nullopt},               {"", std::nullopt},                  {"4294967296.0.0", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_version(c.text);
    // A failed parse is folded into nullopt, so the table checks that a text is refused but not
    // with which error.
    EXPECT_EQ(parsed ? std::optional(*parsed) : std::nullopt, c.version);
  }
}

TEST(ApplicationContext, BuiltOnItsOwnThreadWithAnEightMebibyteStack) {
  std::thread::id builder;
  std::size_t stack = 0;
  // The callback writes to this test's local variables from the other thread. They can be read
  // afterwards only because the call returns after the callback has finished, with its result.
  auto built = build_on_context_thread([&] {
    builder = std::this_thread::get_id();
    pthread_attr_t attributes;
    // Reads the attributes of the running thread, a GNU extension, so the check sees the stack the
    // thread really got and not the size asked for. The attributes filled in here have to be
    // destroyed again.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return build_application_context(embedded_web_bundle());
  });
  ASSERT_TRUE(built);
  EXPECT_NE(builder, std::this_thread::get_id());
  // At least, not exactly: the system may give a thread more stack than was requested.
  EXPECT_GE(stack, kContextThreadStack);
  // An error returned on the other thread must come back to the caller unchanged.
  auto failed = build_on_context_thread([]() -> std::expected<ApplicationContext, ContextError> {
    return std::unexpected(ContextError::bad_version);
  });
  EXPECT_EQ(failed.error(), ContextError::bad_version);
}

}  // namespace
}  // namespace velmora::startup::context
