// The update task, its commands, and the updater's manifest, version and
// signature rules.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "commands/commands.h"
#include "fake_host.h"
#include "updates/manifest.h"
#include "updates/minisign.h"
#include "updates/release_signature.h"
#include "updates/update_task.h"
#include "updates/version.h"

namespace velunor::updates {
namespace {

using nlohmann::json;
using testing::FakeHost;

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(VELUNOR_TEST_DATA) + "/updates/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string base64(const std::string& text) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    std::uint32_t chunk = 0;
    const std::size_t count = std::min<std::size_t>(3, text.size() - i);
    for (std::size_t j = 0; j < 3; ++j) {
      chunk = (chunk << 8) | (j < count ? static_cast<unsigned char>(text[i + j]) : 0U);
    }
    for (std::size_t j = 0; j < 4; ++j) {
      out += j <= count ? kAlphabet[(chunk >> (18 - 6 * j)) & 63U] : '=';
    }
  }
  return out;
}

// The test key's public-key file, as the configuration holds it.
const std::string kTestPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQkQ5OUQzNjE0NkUyQjUyQwpSV1Fz"
    "dGVKR1lkT1p2WVN2TlluKzdnczEwQXo4MnlvampQN0lHV1RRcnZod25vakhNL3B0TEY5Qgo=";

TEST(Versions, CompareAsSemanticVersions) {
  struct Case {
    std::string a, b;
    int order;
  };
  const std::vector<Case> cases = {
      {"0.3.2", "0.3.1", 1},
      {"0.3.1", "0.3.1", 0},
      {"0.3.0", "0.3.1", -1},
      {"0.10.0", "0.9.9", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.3.2-beta.1", "0.3.2", -1},
      {"0.3.2-beta.1", "0.3.1", 1},
      {"0.3.2-alpha", "0.3.2-beta", -1},
      {"0.3.2-beta.2", "0.3.2-beta.11", -1},
      {"0.3.2-beta", "0.3.2-beta.1", -1},
      {"0.3.2-1", "0.3.2-alpha", -1},
      {"0.3.2+build.7", "0.3.2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    const auto a = parse_version(c.a);
    const auto b = parse_version(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(compare_versions(*a, *b), c.order);
    EXPECT_EQ(compare_versions(*b, *a), -c.order);
  }
  for (const char* bad : {"", "0.3", "0.3.1.4", "v0.3.2", "0.03.1", "0.3.x", "0.3.1-", "0.3.1-a..b",
                          "0.3.1-01", "0.3.1+", " 0.3.1"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

TEST(Manifest, PicksThisPlatformsEntryOfANewerRelease) {
  constexpr std::array<std::string_view, 2> kKeys = {"linux-x86_64-deb", "linux-x86_64"};
  const json deb = {{"url", "https://u/deb"}, {"signature", "sig-deb"}};
  const json plain = {{"url", "https://u/plain"}, {"signature", "sig-plain"}};
  struct Case {
    std::string name;
    json manifest;
    std::string url_or_error;  // "" for no newer release
    std::string platform_key = {};
  };
  const std::vector<Case> cases = {
      {"kind first",
       {{"version", "0.3.2"}, {"platforms", {{"linux-x86_64", plain}, {"linux-x86_64-deb", deb}}}},
       "https://u/deb",
       "linux-x86_64-deb"},
      {"then without kind",
       {{"version", "0.3.2"}, {"platforms", {{"linux-x86_64", plain}}}},
       "https://u/plain",
       "linux-x86_64"},
      // What the signature must name for an entry at the top: this build's kind.
      {"top level",
       {{"version", "0.3.2"}, {"url", "https://u/top"}, {"signature", "s"}},
       "https://u/top",
       "linux-x86_64-deb"},
      {"same version", {{"version", "0.3.1"}, {"platforms", json::object()}}, ""},
      {"older version", {{"version", "0.2.9"}, {"url", "https://u/top"}, {"signature", "s"}}, ""},
      {"its own pre-release", {{"version", "0.3.1-rc.1"}, {"url", "u"}, {"signature", "s"}}, ""},
      {"other platforms only",
       {{"version", "0.3.2"}, {"platforms", {{"windows-x86_64-nsis", deb}}}},
       "error: the update manifest has no entry for this platform"},
      {"no signature",
       {{"version", "0.3.2"}, {"platforms", {{"linux-x86_64", {{"url", "https://u"}}}}}},
       "error: the update manifest has no text \"signature\""},
      {"no version",
       {{"url", "https://u/top"}, {"signature", "s"}},
       "error: the update manifest has no text \"version\""},
      {"version not semantic",
       {{"version", "latest"}, {"url", "u"}, {"signature", "s"}},
       "error: the update manifest's version is not a semantic version"},
      {"not an object", json::array({1}), "error: the update manifest is not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_manifest(c.manifest.dump(), kKeys, "0.3.1");
    if (c.url_or_error.starts_with("error: ")) {
      ASSERT_FALSE(read);
      EXPECT_EQ("error: " + read.error(), c.url_or_error);
    } else if (c.url_or_error.empty()) {
      ASSERT_TRUE(read) << read.error();
      EXPECT_FALSE(*read);
    } else {
      ASSERT_TRUE(read) << read.error();
      ASSERT_TRUE(*read);
      EXPECT_EQ((*read)->url, c.url_or_error);
      EXPECT_EQ((*read)->platform_key, c.platform_key);
      EXPECT_EQ((*read)->version, "0.3.2");
      EXPECT_EQ((*read)->current_version, "0.3.1");
    }
  }
  EXPECT_FALSE(read_manifest("{\"version\":", kKeys, "0.3.1"));
}

TEST(Signatures, HoldOnlyForTheFileTheKeyAndTheTrustedComment) {
  const auto key = read_public_key(kTestPublicKey);
  ASSERT_TRUE(key) << key.error();
  const std::string file = read_fixture("installer.bin");
  const Bytes bytes(file.begin(), file.end());
  Bytes flipped = bytes;
  flipped[5] ^= 0x01;
  const std::string prehashed = read_fixture("installer.bin.minisig");
  const std::string legacy = read_fixture("installer.bin.legacy.minisig");
  std::string other_comment = prehashed;
  other_comment.replace(other_comment.find("timestamp:1"), 11, "timestamp:2");

  struct Case {
    std::string name;
    const Bytes& data;
    std::string signature_file;
    std::string error;  // "" when it holds
  };
  const std::vector<Case> cases = {
      {"prehashed", bytes, prehashed, ""},
      {"legacy", bytes, legacy, ""},
      {"flipped byte", flipped, prehashed, "the signature does not match the file"},
      {"flipped byte, legacy", flipped, legacy, "the signature does not match the file"},
      {"other key", bytes, read_fixture("installer.bin.other-key.minisig"),
       "the signature was made with another key"},
      {"changed trusted comment", bytes, other_comment,
       "the trusted comment's signature does not hold"},
      {"empty", bytes, "", "the signature is not a minisign signature file"},
      {"two lines", bytes, prehashed.substr(0, prehashed.find("trusted comment:")),
       "the signature is not a minisign signature file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verified = verify_signature(c.data, base64(c.signature_file), *key);
    EXPECT_EQ(verified ? std::string() : verified.error(), c.error);
  }
  EXPECT_EQ(*verify_signature(bytes, base64(prehashed), *key), "timestamp:1 file:installer.bin");
  EXPECT_EQ(verify_signature(bytes, "not base64!", *key).error(), "the signature is not base64");
  EXPECT_FALSE(read_public_key(base64("untrusted comment: x\nRWQ=\n")));
  EXPECT_FALSE(read_public_key("%%%"));
}

const UpdateRecord kOffered{.version = "0.3.2",
                            .platform_key = "linux-x86_64-deb",
                            .url = "https://u/deb",
                            .signature = "sig",
                            .notes = "",
                            .pub_date = "",
                            .current_version = "0.3.1"};

TEST(ReleaseSignatures, BindThePackageTheVersionAndThePlatformKey) {
  const std::string file = read_fixture("installer.bin");
  const Bytes bytes(file.begin(), file.end());
  const std::string signature = base64(read_fixture("installer.bin.release.minisig"));
  const std::string signed_as = "the signature is for \"velunor-portal 0.3.2 linux-x86_64-deb\", ";
  struct Case {
    ReleaseIdentity offered;
    std::string error;  // "" when it holds
  };
  const std::vector<Case> cases = {
      {{"velunor-portal", "0.3.2", "linux-x86_64-deb"}, ""},
      {{"velunor-portal", "9.9.9", "linux-x86_64-deb"},
       signed_as + "not for \"velunor-portal 9.9.9 linux-x86_64-deb\""},
      {{"velunor-tools", "0.3.2", "linux-x86_64-deb"},
       signed_as + "not for \"velunor-tools 0.3.2 linux-x86_64-deb\""},
      {{"velunor-portal", "0.3.2", "linux-x86_64"},
       signed_as + "not for \"velunor-portal 0.3.2 linux-x86_64\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(release_comment(c.offered));
    const Status verified = verify_release(bytes, signature, kTestPublicKey, c.offered);
    EXPECT_EQ(verified ? std::string() : verified.error(), c.error);
  }
  // A signature without a release's comment binds nothing and is refused.
  EXPECT_EQ(verify_release(bytes, base64(read_fixture("installer.bin.minisig")), kTestPublicKey,
                           {"velunor-portal", "0.3.2", "linux-x86_64-deb"})
                .error(),
            "the signature is for \"timestamp:1 file:installer.bin\", not for \"velunor-portal "
            "0.3.2 linux-x86_64-deb\"");
}

class UpdateTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* view :
         {"main-bar", "popout-3-bar", "main-page", "toast", "main-bar-x", "toast-bar-page"}) {
      host.views[view] = {};
    }
    host.fake_updater.offered = kOffered;
  }

  // Runs what is due at the virtual time after `by`, the task runner included.
  void pass_time(std::chrono::seconds by) {
    host.advance(by);
    host.run_spawned_tasks();
  }

  app::AppHandle app() { return {host, state}; }

  FakeHost host;
  app::SharedState state;
};

TEST_F(UpdateTaskTest, ChecksAtOnceThenEverySixHoursAndNotWhileAnUpdateWaits) {
  host.fake_updater.offered.reset();
  start_update_task(app());
  EXPECT_EQ(host.fake_updater.checks, 0) << "the task runs on the task runner";
  host.run_spawned_tasks();
  EXPECT_EQ(host.fake_updater.checks, 1);
  pass_time(kCheckInterval - std::chrono::seconds(1));
  EXPECT_EQ(host.fake_updater.checks, 1);
  pass_time(std::chrono::seconds(1));
  EXPECT_EQ(host.fake_updater.checks, 2);
  EXPECT_FALSE(state.pending_update.waiting());

  host.fake_updater.offered = kOffered;
  pass_time(kCheckInterval);
  EXPECT_EQ(host.fake_updater.checks, 3);
  EXPECT_EQ(host.fake_updater.downloads, 1);
  EXPECT_EQ(state.pending_update.version(), "0.3.2");

  host.fake_updater.offered->version = "0.3.3";
  for (int pass = 0; pass < 3; ++pass) pass_time(kCheckInterval);
  EXPECT_EQ(host.fake_updater.checks, 3) << "no check while an update waits";
  EXPECT_EQ(host.fake_updater.downloads, 1);
  EXPECT_EQ(state.pending_update.version(), "0.3.2");

  (void)state.pending_update.take();
  pass_time(kCheckInterval);
  EXPECT_EQ(host.fake_updater.checks, 4) << "checks resume once nothing waits";
  EXPECT_EQ(state.pending_update.version(), "0.3.3");
}

TEST_F(UpdateTaskTest, OffersTheVersionToEveryTitleBarAsAJsonLiteral) {
  host.fake_updater.offered->version = R"(0.3.2-"quote\backslash)";
  ::testing::internal::CaptureStderr();
  run_update_pass(app());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  const std::string script = R"(window.velunorBar?.setUpdate("0.3.2-\"quote\\backslash"))";
  EXPECT_EQ(update_notification_script(host.fake_updater.offered->version), script);
  for (const char* view : {"main-bar", "popout-3-bar"}) {
    EXPECT_EQ(host.scripts_in(view), std::vector<std::string>{script}) << view;
  }
  for (const char* view : {"main-page", "toast", "main-bar-x", "toast-bar-page"}) {
    EXPECT_TRUE(host.scripts_in(view).empty()) << view;
  }
  EXPECT_EQ(state.pending_update.version(), host.fake_updater.offered->version);
}

TEST_F(UpdateTaskTest, AFailedPassSaysSoOnceAndKeepsNothing) {
  struct Case {
    std::string name;
    std::optional<std::string> check_error, download_error;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"check", "the manifest could not be fetched", std::nullopt,
       "update check failed: the manifest could not be fetched\n"},
      {"download", std::nullopt, "the signature does not match the file",
       "update check failed: the signature does not match the file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.fake_updater.check_error = c.check_error;
    host.fake_updater.download_error = c.download_error;
    ::testing::internal::CaptureStderr();
    run_update_pass(app());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_FALSE(state.pending_update.waiting());
    EXPECT_TRUE(host.scripts_in("main-bar").empty());
  }
  // Nothing newer: silent, nothing stored.
  host.fake_updater.check_error.reset();
  host.fake_updater.offered.reset();
  ::testing::internal::CaptureStderr();
  run_update_pass(app());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(state.pending_update.waiting());
}

class UpdateCommandsTest : public UpdateTaskTest {
 protected:
  Result<json> call(const std::string& name) {
    std::optional<Result<json>> answer;
    commands::handle_command(app(), {name, json::object(), {"main-bar", "main"}},
                             [&answer](Result<json> result) { answer.emplace(std::move(result)); });
    EXPECT_TRUE(answer.has_value());
    return answer ? std::move(*answer) : Result<json>(make_error("no reply"));
  }
};

TEST_F(UpdateCommandsTest, NothingWaitingAnswersNullAndNoUpdateDownloaded) {
  EXPECT_EQ(*call("pending_update"), json(nullptr));
  const auto installed = call("install_update");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "no update downloaded");
  EXPECT_EQ(host.fake_updater.installs, 0);
  EXPECT_FALSE(host.exit_code);
}

TEST_F(UpdateCommandsTest, InstallTakesTheUpdateOutFirstAndEndsTheProcess) {
  run_update_pass(app());
  EXPECT_EQ(*call("pending_update"), json("0.3.2"));
  std::optional<bool> waiting_during_install;
  host.fake_updater.on_install = [&] { waiting_during_install = state.pending_update.waiting(); };

  const auto installed = call("install_update");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(waiting_during_install, false);
  EXPECT_EQ(host.fake_updater.installed_bytes, host.fake_updater.installer);
  EXPECT_EQ(host.exit_code, 0);
}

TEST_F(UpdateCommandsTest, InstallWaitsForThePortalPagesAndAUserWhoStaysKeepsTheUpdate) {
  run_update_pass(app());
  host::WindowOptions main_window;
  main_window.label = "main";
  ASSERT_TRUE(host.create_window(main_window).ok());
  host.hold_page_answers = true;
  std::vector<Result<json>> answers;
  const auto install = [&] {
    commands::handle_command(app(), {"install_update", json::object(), {"main-bar", "main"}},
                             [&](Result<json> answer) { answers.push_back(std::move(answer)); });
  };
  install();
  ASSERT_EQ(host.page_questions.size(), 1u);
  EXPECT_EQ(host.page_questions.front().views, std::vector<std::string>{"main-page"});
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(host.fake_updater.installs, 0);

  host.page_questions.front().answer(false);
  host.page_questions.clear();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers.back().error(), "the user stayed on a page");
  EXPECT_EQ(host.fake_updater.installs, 0);
  EXPECT_FALSE(host.exit_code);
  EXPECT_EQ(state.pending_update.version(), "0.3.2") << "the update keeps waiting";

  install();
  ASSERT_EQ(host.page_questions.size(), 1u);
  host.page_questions.front().answer(true);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers.back()) << answers.back().error();
  EXPECT_EQ(host.fake_updater.installs, 1);
  EXPECT_EQ(host.exit_code, 0);
}

TEST_F(UpdateCommandsTest, AFailedInstallLeavesNothingWaiting) {
  run_update_pass(app());
  host.fake_updater.install_error = "the installer could not be started";
  const auto first = call("install_update");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "the installer could not be started");
  EXPECT_FALSE(host.exit_code);
  EXPECT_EQ(*call("pending_update"), json(nullptr));
  EXPECT_EQ(call("install_update").error(), "no update downloaded");
  EXPECT_EQ(host.fake_updater.installs, 1);
}

}  // namespace
}  // namespace velunor::updates
