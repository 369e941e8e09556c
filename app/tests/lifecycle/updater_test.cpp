/*
 * Runs the updater against a local HTTPS server, real minisign signatures and throwaway install
 * folders, and compares the folder tree before and after. The suite creates certificates, keys and
 * the server once, while each test gets a fresh parent folder that holds the install root, the
 * download cache and any staging folder. A test publishes an archive into the served folder, then
 * checks or installs through the updater or, in the last test, the whole lifecycle service.
 * Publishing and setup need the identity the process started with, so the switch to the installing
 * user comes after them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "core/base64.h"
#include "core/unique_fd.h"
#include "lifecycle/lifecycle_service.h"
#include "lifecycle/system_update_backend.h"
#include "lifecycle/updater/archive_install.h"
#include "lifecycle/updater/updater.h"
#include "lifecycle_test_support.h"

namespace velmora::lifecycle {
namespace {

namespace fs = std::filesystem;
using updater::Release;
using updater::Updater;
using updater::UpdaterError;

const fs::path kScripts = fs::path(VELMORA_FIXTURE_DIR) / "updates";

// Quotes a path for the shell, so spaces and most special characters pass unchanged. The path
// itself must hold no single quote.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A failed assertion leaves only this helper, not its caller, so the test is marked as failed but
// goes on. The command is printed because its own output is discarded.
void run(const std::string& command) { ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command; }

// A file that cannot be opened reads as an empty string, so a missing file shows up as a content
// mismatch and not as an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The temporary stream is closed at the end of the statement, so the content is on disk before the
// next line changes the mode or runs a command.
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Every file below `root` by relative path, with its content and mode.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    // The mode is taken without following links and is written in decimal below: 0644 becomes 420
    // and 0755 becomes 493. The root folder itself is not listed, so a test that cares about its
    // mode has to compare it separately.
    auto perms = static_cast<unsigned>(fs::symlink_status(entry.path()).permissions());
    tree[name] = (entry.is_directory() ? std::string("dir") : read_file(entry.path())) + " mode " + std::to_string(perms);
  }
  return tree;
}

// Root never installs updates, and these tests often run as root: the updater
// then runs as this ordinary user, who owns the install folders.
constexpr uid_t kInstallingUser = 65534;

// While it lives, the process acts as kInstallingUser when it runs as root
// (the saved identity stays root, so it can return); otherwise it changes nothing.
class AsInstallingUser {
 public:
  // The group changes first, because once the user is no longer root the process may not change
  // its group. Inside another guard the effective user is already ordinary, so the inner one does
  // nothing.
  AsInstallingUser() : switched_(::geteuid() == 0) {
    if (!switched_) return;
    EXPECT_EQ(::setegid(kInstallingUser), 0);
    EXPECT_EQ(::seteuid(kInstallingUser), 0);
  }
  // The opposite order: the user becomes root again first, which gives back the right to restore
  // the group.
  ~AsInstallingUser() {
    if (!switched_) return;
    EXPECT_EQ(::seteuid(0), 0);
    EXPECT_EQ(::setegid(0), 0);
  }
  AsInstallingUser(const AsInstallingUser&) = delete;
  AsInstallingUser& operator=(const AsInstallingUser&) = delete;

 private:
  // Set only by the guard that really switched, so an inner guard does not return to root while
  // the outer one still lives.
  bool switched_;
};

// A missing folder counts as empty, since an update can be refused before the download folder is
// created.
bool no_download_left(const fs::path& parent) {
  const fs::path downloads = parent / "cache" / "updates";
  return !fs::exists(downloads) || fs::is_empty(downloads);
}

// Looks only at direct children of the parent and goes by name alone, so a link with a matching
// name is counted too. The order is that of the directory, so compare the whole list only when at
// most one entry is expected.
std::vector<std::string> staging_folders(const fs::path& parent) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(parent))
    if (entry.path().filename().string().starts_with(".velmora-update-")) found.push_back(entry.path().string());
  return found;
}

// A CA, a server certificate for 127.0.0.1, two minisign key pairs, an install
// root with two stand-in programs, and the HTTPS server over `served`.
class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/velmora-updater-XXXXXX";
    root_ = new fs::path(::mkdtemp(pattern));
    const fs::path& r = *root_;
    // The installing user reads the CA certificate from here.
    fs::permissions(r, fs::perms(0755));
    fs::create_directories(r / "served");
    write_file(r / "san.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=velmora-test-ca"
        " -keyout " + quoted(r / "ca.key") + " -out " + quoted(r / "ca.crt"));
    run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 -keyout " +
        quoted(r / "server.key") + " -out " + quoted(r / "server.csr"));
    run("openssl x509 -req -days 2 -in " + quoted(r / "server.csr") + " -CA " + quoted(r / "ca.crt") + " -CAkey " +
        quoted(r / "ca.key") + " -CAcreateserial -extfile " + quoted(r / "san.ext") + " -out " + quoted(r / "server.crt"));
    // Both pairs are made without a password (-W), so signing never stops to ask for one. "other"
    // signs correctly but is not the key the updater is given by default.
    for (const char* name : {"key", "other"})
      run(std::string("minisign -G -W -f -p ") + quoted(r / (std::string(name) + ".pub")) + " -s " +
          quoted(r / (std::string(name) + ".sec")));
    FILE* server = ::popen(("python3 " + quoted(kScripts / "https_server.py") + " " + quoted(r / "served") + " " +
                            quoted(r / "server.crt") + " " + quoted(r / "server.key"))
                               .c_str(),
                           "r");
    ASSERT_NE(server, nullptr);
    server_ = server;
    // Waits until the server prints its port and process id, so no test starts before the port is
    // known. The id has to come from the server because popen does not reveal it.
    ASSERT_EQ(std::fscanf(server, "%d %d", &port_, &server_pid_), 2);
  }

  static void TearDownTestSuite() {
    // The server must be told to stop before pclose, which waits for the child to end and would
    // otherwise hang. The test for a positive id matters as well: kill with 0 would signal the
    // whole process group of the tests.
    if (server_pid_ > 0) ::kill(server_pid_, SIGTERM);
    if (server_ != nullptr) ::pclose(server_);
    std::error_code ignored;
    fs::remove_all(*root_, ignored);
    delete root_;
  }

  // Some tests call this again within one run to get an untouched install root, so it has to be
  // called under the starting identity and only after TearDown has removed the previous parent.
  void SetUp() override {
    char pattern[] = "/tmp/velmora-install-XXXXXX";
    parent = ::mkdtemp(pattern);
    if (::geteuid() == 0) {
      // The parent goes to the installing user as well, because the update works with folders
      // beside the install root and not only inside it.
      ASSERT_EQ(::chown(parent.c_str(), kInstallingUser, kInstallingUser), 0);
    }
    // From here on the files are created by the installing user, which makes that user the owner
    // the updater expects.
    AsInstallingUser user;
    install = parent / "velmora-app";
    fs::create_directories(install);
    write_file(install / "velmora", "#!/bin/sh\necho old-velmora\n");
    write_file(install / "velmora-native", "#!/bin/sh\necho old-native\n");
    write_file(install / ".velmora-install", "");
    // Modes are set explicitly because the umask would otherwise decide them, and a group-writable
    // folder or marker makes the updater refuse the root.
    fs::permissions(install / "velmora", fs::perms(0755));
    fs::permissions(install / "velmora-native", fs::perms(0755));
    fs::permissions(install / ".velmora-install", fs::perms(0644));
    fs::permissions(install, fs::perms(0755));
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(parent, ignored);
  }

  static std::string url(const std::string& path) { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  static const fs::path& root() { return *root_; }
  // The setting is the base64 form of the whole .pub file, comment line included, not just the key
  // line in it.
  static std::string public_key(const char* name = "key") {
    return core::base64::encode(read_file(root() / (std::string(name) + ".pub")));
  }

  // Publishes archive `kind` as `name`, signed by `key` for `version`; answers its release.
  Release publish(const std::string& name, const char* kind, const char* key = "key",
                  const std::string& version = "1.3.20") {
    const fs::path archive = root() / "served" / name;
    run("python3 " + quoted(kScripts / "make_archive.py") + " " + quoted(archive) + " " + kind);
    // The signature stays outside the served folder: the updater receives it as part of the
    // release and does not download it.
    const fs::path signature = root() / (name + ".minisig");
    run("minisign -S -s " + quoted(root() / (std::string(key) + ".sec")) + " -m " + quoted(archive) + " -x " +
        quoted(signature) + " -t 'version:" + version + "'");
    // The release says 1.3.20 whatever version was signed. Publishing with "1.3.18" therefore
    // gives a valid signature whose trusted comment names another version.
    return Release{"1.3.20", "notes", url("/" + name), fs::file_size(archive), read_file(signature)};
  }

  void publish_feed(const std::string& version, const std::string& archive_url = "https://127.0.0.1/a.tar.gz") {
    // Overwrites the one feed all tests share. Size, signature and archive address are only
    // well-formed fillers, enough for a check but not for an installation.
    write_file(root() / "served" / "latest.json",
               R"({"version":")" + version + R"(","notes":"n","url":")" + archive_url +
                   R"(","size":10,"signature":")" + core::base64::encode("untrusted comment: x\n") + "\"}");
  }

  // The installed version is fixed at 1.3.19, so 1.3.20 is newer. Passing no CA leaves the updater
  // with the system's certificate store, which rejects the test server.
  Updater updater(std::optional<fs::path> ca = root() / "ca.crt", const char* key = "key") {
    // Although this method is called updater too, the name before :: can only mean a namespace or
    // a type here, so the call reaches the namespace.
    auto decoded = updater::decode_public_key_setting(public_key(key));
    EXPECT_TRUE(decoded.has_value());
    return Updater({url("/latest.json"), decoded.value_or(updater::MinisignPublicKey{}), "1.3.19",
                    parent / "cache" / "updates", install, std::move(ca)});
  }

  // Everything a test may change lies below this folder, so removing it also clears the cache and
  // any staging folders.
  fs::path parent;
  fs::path install;
  static inline fs::path* root_ = nullptr;
  static inline FILE* server_ = nullptr;
  static inline int port_ = 0;
  static inline int server_pid_ = 0;
};

// An equal version, an older one and a pre-release of the installed version all count as "nothing
// newer", which is a successful answer. Only the server with the unknown certificate gives an
// error.
TEST_F(UpdaterTest, ChecksFindOnlyStrictlyNewerReleasesFromATrustedServer) {
  struct Case {
    const char* offered;
    bool trusted_ca;
    std::optional<std::string> found;  // none: nothing newer
    bool fails;
  } cases[] = {
      {"1.3.20", true, "1.3.20", false},
      {"1.3.19", true, std::nullopt, false},
      {"1.3.18", true, std::nullopt, false},
      {"1.3.19-rc.1", true, std::nullopt, false},
      {"1.3.20", false, std::nullopt, true},  // the system store does not know our CA
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.offered) + (c.trusted_ca ? "" : " untrusted"));
    publish_feed(c.offered);
    auto checked = updater(c.trusted_ca ? std::optional(root() / "ca.crt") : std::nullopt).check();
    // There are two layers: the outer result says whether the feed could be read, the inner
    // optional whether it offers something newer.
    ASSERT_EQ(checked.has_value(), !c.fails);
    if (c.fails) {
      EXPECT_EQ(checked.error(), UpdaterError::feed);
      continue;
    }
    EXPECT_EQ(checked->has_value(), c.found.has_value());
    if (*checked) {
      EXPECT_EQ((*checked)->version, *c.found);
    }
  }
}

// The expected error tells which stage stopped the update: download for a wrong size or a missing
// file, signature for altered or wrongly signed bytes, install for an archive that may not be
// unpacked or would lose a program.
TEST_F(UpdaterTest, ARefusedUpdateLeavesTheInstallRootAsItWas) {
  const Release good = publish("good.tar.gz", "good");
  struct Case {
    const char* name;
    Release release;
    UpdaterError error;
  } cases[] = {
      {"flipped byte", {}, UpdaterError::signature},
      {"other key", publish("other.tar.gz", "good", "other"), UpdaterError::signature},
      {"old trusted comment", publish("old.tar.gz", "good", "key", "1.3.18"), UpdaterError::signature},
      {"parent step", publish("dotdot.tar.gz", "dotdot"), UpdaterError::install},
      {"symbolic link", publish("symlink.tar.gz", "symlink"), UpdaterError::install},
      {"not compressed", publish("plain.tar", "plain"), UpdaterError::install},
      {"size differs", good, UpdaterError::download},
      {"not found", good, UpdaterError::download},
      // The install has a helper program the archive lacks.
      {"family program missing", good, UpdaterError::install},
  };
  {
    // The inner block ends the switch of user before the next lines write into the served folder,
    // which belongs to the starting identity.
    AsInstallingUser user;
    write_file(install / "velmora-native-text", "#!/bin/sh\necho old-text\n");
    fs::permissions(install / "velmora-native-text", fs::perms(0755));
  }
  // One byte of a copy of the good archive flipped, its signature kept.
  std::string flipped = read_file(root() / "served" / "good.tar.gz");
  // Flipping a bit keeps the length, so the download's size check passes and the signature is what
  // has to catch the change.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);
  write_file(root() / "served" / "flipped.tar.gz", flipped);
  // These indexes point at rows of the table above: 0 is the flipped byte, 6 the size, 7 the
  // missing file. Moving a row means changing them.
  cases[0].release = good;
  cases[0].release.url = url("/flipped.tar.gz");
  // The release announces one byte more than the server sends, while the signature still fits the
  // file.
  cases[6].release.size += 1;
  cases[7].release.url = url("/missing.tar.gz");

  // One snapshot serves all rows, because each refusal must leave the same tree for the next one.
  const auto before = tree_of(install);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AsInstallingUser user;
    auto installed = updater().download_and_install(c.release, {});
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), c.error);
    EXPECT_EQ(tree_of(install), before);
    EXPECT_EQ(staging_folders(parent), std::vector<std::string>{});
    // Nothing in the fixture creates an "x" beside the install root, so finding it would mean that
    // an archive entry was written outside its folder.
    EXPECT_FALSE(fs::exists(parent / "x"));
    // The download left no file behind either.
    EXPECT_TRUE(no_download_left(parent));
  }
}

TEST_F(UpdaterTest, AnInstallRootTheUserCannotWriteFailsTheInstallation) {
  const Release good = publish("good.tar.gz", "good");
  AsInstallingUser user;
  // The download has its folder; only the install root's folder is closed.
  fs::create_directories(parent / "cache" / "updates");
  // Without write permission on the parent no entry can be created or renamed beside the install
  // root, even though the root itself stays writable.
  fs::permissions(parent, fs::perms(0555));
  auto installed = updater().download_and_install(good, {});
  // Opened again before the result is checked, since an ordinary user could not remove the
  // parent's entries in TearDown otherwise.
  fs::permissions(parent, fs::perms(0755));
  EXPECT_EQ(installed.error(), UpdaterError::install);
}

// A velmora in a shared folder such as ~/.local/bin must never take that folder
// with it: only a folder that holds the install marker, with owner and
// permissions that keep others out, is replaced, by the updater and by the
// installer itself, and an archive that would drop the marker is refused.
TEST_F(UpdaterTest, AFolderTheApplicationDoesNotOwnIsRefusedAndLeftUntouched) {
  const Release good = publish("good.tar.gz", "good");
  const Release unmarked = publish("nomarker.tar.gz", "nomarker");
  struct Case {
    const char* name;
    std::function<void(const fs::path& install)> arrange;
    const Release* release;
    bool installer_refuses_root;  // the installer's own check, not the archive's
  };
  // The rows below capture this helper by reference, so it has to be declared before them and
  // outlive them.
  const auto marker = [](const fs::path& i) { return i / ".velmora-install"; };
  const Case cases[] = {
      {"no marker", [&](const fs::path& i) { fs::remove(marker(i)); }, &good, true},
      {"group-writable folder", [](const fs::path& i) { fs::permissions(i, fs::perms(0775)); }, &good, true},
      {"world-writable folder", [](const fs::path& i) { fs::permissions(i, fs::perms(0757)); }, &good, true},
      {"group-writable marker", [&](const fs::path& i) { fs::permissions(marker(i), fs::perms(0664)); }, &good, true},
      {"marker is a link",
       [&](const fs::path& i) {
         write_file(i / "elsewhere", "");
         fs::remove(marker(i));
         fs::create_symlink(i / "elsewhere", marker(i));
       },
       &good, true},
      {"marker is a folder",
       [&](const fs::path& i) {
         fs::remove(marker(i));
         fs::create_directory(marker(i));
       },
       &good, true},
      {"archive without the marker", [](const fs::path&) {}, &unmarked, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each arrangement spoils the install root, so every row starts from a new one. The calls stay
    // balanced: this TearDown matches the framework's SetUp, and the framework's TearDown matches
    // the last SetUp here.
    TearDown();
    SetUp();
    // Only after SetUp, which needs root to hand the new parent over to this user.
    AsInstallingUser user;
    c.arrange(install);
    const auto before = tree_of(install);
    // Two rows change the mode of the root folder, which the tree snapshot does not include.
    const auto mode_before = fs::status(install).permissions();
    auto installed = updater().download_and_install(*c.release, {});
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), UpdaterError::install);
    if (c.installer_refuses_root) {
      // Calls the installer directly with an acceptable archive, so the refusal can come only from
      // the state of the root. This keeps the ownership check inside the installer and not just in
      // the updater in front of it.
      const core::UniqueFd archive(::open((root() / "served" / "good.tar.gz").c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_TRUE(archive);
      EXPECT_EQ(updater::blocking::install_archive(archive.get(), install).error(),
                updater::blocking::InstallError::not_owned);
    }
    EXPECT_EQ(tree_of(install), before);
    EXPECT_EQ(fs::status(install).permissions(), mode_before);
    EXPECT_EQ(staging_folders(parent), std::vector<std::string>{});
    EXPECT_TRUE(no_download_left(parent));
  }
}

TEST_F(UpdaterTest, RootInstallsNoUpdate) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to run as root";
  const Release good = publish("good.tar.gz", "good");
  // Owned by root this time, in every other way a proper install root.
  ASSERT_EQ(::system(("chown -R 0:0 " + quoted(parent)).c_str()), 0);
  const auto before = tree_of(install);
  // No switch of user here: the effective user has to stay root, and the folders were given to
  // root above so that ownership alone is no reason to refuse.
  auto installed = updater().download_and_install(good, {});
  EXPECT_EQ(installed.error(), UpdaterError::install);
  EXPECT_EQ(tree_of(install), before);
  EXPECT_EQ(staging_folders(parent), std::vector<std::string>{});
}

// What an update left beside the install root goes at the next start, removed
// through handles: a link inside it is unlinked, never followed. Beside a
// folder that is not the application's own, nothing is touched.
TEST_F(UpdaterTest, OldTreesAreRemovedOnlyBesideAnOwnedInstallRoot) {
  AsInstallingUser user;
  const fs::path outside = parent / "outside";
  fs::create_directories(outside);
  write_file(outside / "keep.txt", "keep\n");
  const fs::path old = parent / ".velmora-update-a1b2c3";
  fs::create_directories(old / "share" / "deep");
  write_file(old / "velmora", "old\n");
  write_file(old / "share" / "deep" / "file", "x");
  fs::create_symlink(outside, old / "share" / "link-to-outside");
  // The name has the prefix of an old tree, but the entry is a link. Together with the real folder
  // it makes the two entries expected below.
  fs::create_directory_symlink(outside, parent / ".velmora-update-d4e5f6");

  // Without its marker the install root is not the application's own, so the first call has to
  // leave both entries in place.
  fs::remove(install / ".velmora-install");
  updater::blocking::remove_old_trees(install);
  EXPECT_EQ(staging_folders(parent).size(), 2u);

  write_file(install / ".velmora-install", "");
  // The restored marker needs a mode that shuts out group writing, or the root would still count
  // as not owned and the second call would remove nothing.
  fs::permissions(install / ".velmora-install", fs::perms(0644));
  updater::blocking::remove_old_trees(install);
  // The link named like an old tree is no folder, and stays.
  EXPECT_EQ(staging_folders(parent), std::vector<std::string>{(parent / ".velmora-update-d4e5f6").string()});
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep\n");
  EXPECT_TRUE(fs::exists(install / "velmora"));
}

// The whole way through the lifecycle service: check, download with progress,
// verification, swap, restart of the new velmora; chunked answers carry no total.
TEST_F(UpdaterTest, AGoodUpdateReplacesTheInstallRootAndRestartsIntoIt) {
  struct Case {
    const char* name;
    const char* path_prefix;
    bool known_total;
  } cases[] = {{"with length", "", true}, {"chunked", "/chunked", false}, {"redirected", "/redirect", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Supplies the archive, its size and its signature. The address is not used, because the feed
    // below sends each case through its own server route.
    Release good = publish("good.tar.gz", "good");
    write_file(root() / "served" / "latest.json",
               R"({"version":"1.3.20","notes":")" + std::string(600, 'n') + R"(","url":")" +
                   url(std::string(c.path_prefix) + "/good.tar.gz") + R"(","size":)" + std::to_string(good.size) +
                   R"(,"signature":")" + core::base64::encode(good.signature_file) + "\"}");

    asio::io_context io;
    auto backend = std::make_shared<SystemUpdateBackend>(
        io.get_executor(), SystemUpdateOptions{"1.3.19", parent / "cache" / "updates", install, root() / "ca.crt"});
    auto channel = build_channel(public_key(), url("/latest.json"));
    ASSERT_TRUE(channel.has_value());
    // The service needs a login facility to be built, but updates do not depend on it, so this one
    // keeps no state and reports success.
    struct Login final : settings::LaunchAtLoginFacility {
      std::expected<bool, settings::LoginItemError> is_enabled() override { return false; }
      std::expected<void, settings::LoginItemError> enable() override { return {}; }
      std::expected<void, settings::LoginItemError> disable() override { return {}; }
    };
    LifecycleService service(std::make_shared<Login>(),
                             std::make_unique<UpdateCoordinator>(backend, channel, "1.3.19"));
    auto checked = testing::start(io, service.check_for_updates());
    io.run();
    ASSERT_TRUE(checked->has_value() && (*checked)->has_value());
    core::json::Json found = (**checked)->to_json();
    EXPECT_EQ(found["updatePhase"], "available");
    EXPECT_EQ(found["updateVersion"], "1.3.20");
    // The feed carries 600 characters of notes; the answer keeps 500 and adds the ellipsis.
    EXPECT_EQ(found["notes"].get<std::string>(), std::string(500, 'n') + "\u2026");

    std::vector<UpdateProgress> events;
    int restarts = 0;
    // The restart is only counted, so the test process survives it, and each progress event is
    // recorded in order. These callbacks refer to local variables, which must outlive the run
    // below.
    InstallSurroundings around{[] { return recording::RecordingProvider::Status{std::nullopt}; },
                               [] { return std::uint64_t{0}; }, [&] { ++restarts; },
                               [&](const UpdateProgress& p) { events.push_back(p); }};
    // Switches only now, after the archive and the feed are written, so the installation itself
    // runs as the owner of the install root.
    AsInstallingUser user;
    auto installed = testing::start(io, service.install_update(true, around));
    // The first run ended when the context ran out of work, which leaves it stopped. Without this
    // call the second run would return at once and the installation would never proceed.
    io.restart();
    io.run();
    ASSERT_TRUE(installed->has_value() && (*installed)->has_value()) << (*installed)->error().message;
    EXPECT_EQ((**installed)->to_json()["updatePhase"], "readyToRestart");
    EXPECT_EQ(restarts, 1);

    ASSERT_FALSE(events.empty());
    if (c.known_total) {
      // Reading the percentage without a test is allowed only in this branch, where a known total
      // gives every event one.
      for (std::size_t i = 1; i < events.size(); ++i) EXPECT_GE(*events[i].percent, *events[i - 1].percent);
      EXPECT_EQ(events.back(), (UpdateProgress{UpdatePhase::installing, 100}));
    } else {
      // Without a total the received bytes have nothing to be compared with, so no event reaches
      // the installing phase although the installation succeeds.
      for (const UpdateProgress& e : events) EXPECT_EQ(e, (UpdateProgress{UpdatePhase::downloading, std::nullopt}));
    }

    // Comparing the whole tree also proves that nothing of the old install was carried over. The
    // modes are decimal: 420 is 0644 and 493 is 0755.
    EXPECT_EQ(tree_of(install), (std::map<std::string, std::string>{
                                    {".velmora-install", " mode 420"},
                                    {"share", "dir mode 493"},
                                    {"share/data.txt", "data\n mode 420"},
                                    {"velmora", "#!/bin/sh\necho new-velmora \"$@\"\n mode 493"},
                                    {"velmora-native", "#!/bin/sh\necho new-native\n mode 493"},
                                }));
    // The old tree waits beside it until the next start.
    auto old = staging_folders(parent);
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(read_file(fs::path(old[0]) / "velmora"), "#!/bin/sh\necho old-velmora\n");
    // Runs the program from its usual path with an argument. The new script echoes its arguments,
    // so the line shows both that the new file is in place and that it can be executed.
    FILE* restarted = ::popen((quoted(install / "velmora") + " --again").c_str(), "r");
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, restarted), nullptr);
    ::pclose(restarted);
    EXPECT_STREQ(line, "new-velmora --again\n");
    // Stands in for the next start: the root holds the new archive's marker, so it still counts as
    // owned and the old tree may go.
    updater::blocking::remove_old_trees(install);
    EXPECT_EQ(staging_folders(parent), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace velmora::lifecycle
