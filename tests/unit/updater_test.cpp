/*
 * Tests the updater plugin from end to end against a loopback HTTP server. Besides the commands,
 * it covers version parsing and ordering, endpoint placeholders, minisign signatures and their
 * trusted comments, the manifest size limit, proxies, and the thread on which replies are
 * delivered and released. The Updater fixture makes keys and signatures once per suite with the
 * minisign program. For each test it makes a fresh install folder with a fake executable, server
 * routes for the manifest and the artifact, and an App whose main-thread poster only queues jobs.
 * wait() runs those queued jobs on the test thread until a condition holds. Commands go in through
 * start() or call(), and progress events are read back from the Page sink.
 */
#include "shell/plugins/updater.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "shell/app/app.hpp"
#include "shell/base/atomic_file.hpp"
#include "shell/update/update_release.hpp"
#include "unit/connect_proxy.hpp"
#include "unit/desktop_proxy.hpp"
#include "unit/loopback_server.hpp"

namespace {

namespace fs = std::filesystem;
using shell::Json;
using Bytes = std::vector<std::uint8_t>;

TEST(UpdateVersions, PrecedenceFollowsSemanticVersioning) {
  // Each is lower than the next.
  const std::vector<const char*> ordered = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                            "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                            "1.0.0-rc.1",  "1.0.0",         "1.2.9",
                                            "1.3.0",       "v1.3.1",        "1.10.0"};
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    auto a = shell::update::parse_version(ordered[i]);
    auto b = shell::update::parse_version(ordered[i + 1]);
    ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
    EXPECT_LT(shell::update::compare_versions(a.value(), b.value()), 0) << ordered[i];
    EXPECT_GT(shell::update::compare_versions(b.value(), a.value()), 0) << ordered[i];
  }
  // Build metadata after '+' does not affect precedence, so 1.3.0+build.7 compares equal to 1.3.0.
  auto built = shell::update::parse_version("1.3.0+build.7");
  ASSERT_TRUE(built);
  EXPECT_EQ(
      shell::update::compare_versions(built.value(), shell::update::parse_version("1.3.0").value()),
      0);
  // Refused: only two parts, a fourth part, parts that are not numbers, an empty pre-release after
  // '-', an empty string and an empty part.
  for (const char* bad : {"1.3", "1.3.0.1", "one.two.three", "1.3.0-", "", "1..0"}) {
    EXPECT_FALSE(shell::update::parse_version(bad)) << bad;
  }
}

TEST(UpdateEndpoints, PlaceholdersAreFilledIn) {
  EXPECT_EQ(shell::update::expand_endpoint("https://u.test/veriz/{{target}}/{{arch}}/manifest.json",
                                           "linux", "x86_64"),
            "https://u.test/veriz/linux/x86_64/manifest.json");
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Reads the whole file in binary mode, so the bytes of the artifact come back exactly as
  // written.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string base64(const std::string& text) {
  // g_base64_encode returns a newly allocated string that has to be released with g_free after
  // copying it.
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string out = encoded;
  g_free(encoded);
  return out;
}

void run(const std::string& command) {
  // The command's output is thrown away; a non-zero exit status is recorded as a failure that
  // shows the command.
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// Keys and signatures made with the minisign program, once for the whole suite.
struct Signed {
  fs::path dir;
  std::string artifact;
  std::string pubkey;     // Base64 of the public key file, as the configuration holds it
  std::string prehashed;  // Base64 of .minisig texts, as manifests carry them
  // Made with minisign -l, the legacy mode that signs the file itself instead of its hash.
  std::string legacy;
  std::string other_key;        // made with a key that is not the updater's
  std::string altered_comment;  // the trusted comment changed after signing
  // Signed with the updater's key, naming what the trusted comment says.
  std::map<std::string, std::string> by_comment;
};

// The trusted comment on the default signatures; its version and platform match what set_release
// offers by default.
constexpr const char* kSignedNext = "velmora 1.4.0 linux-x86_64";

class Updater : public testing::Test {
 protected:
  // Key generation and signing run external commands, so they happen once per suite; keys_ is a
  // raw pointer that TearDownTestSuite deletes.
  static void SetUpTestSuite() {
    keys_ = new Signed;
    // The process id in the folder name keeps separate runs of the suite from using the same
    // folder.
    keys_->dir = fs::temp_directory_path() / ("velmora-updater-" + std::to_string(getpid()));
    fs::remove_all(keys_->dir);
    fs::create_directories(keys_->dir);
    auto at = [](const char* name) { return "'" + (keys_->dir / name).string() + "'"; };
    // A 300000-byte artifact computed from the index alone, so it has the same content on every
    // run.
    for (std::size_t i = 0; i < 300000; ++i) {
      keys_->artifact += static_cast<char>((i * 2654435761u) >> 13);
    }
    std::ofstream(keys_->dir / "artifact", std::ios::binary) << keys_->artifact;
    // -W creates a key without a password, so the signing commands below never stop at a prompt.
    run("minisign -G -W -p " + at("a.pub") + " -s " + at("a.key"));
    run("minisign -G -W -p " + at("b.pub") + " -s " + at("b.key"));
    // -t sets the trusted comment, which the signature covers as well, so changing it afterwards
    // breaks the signature.
    const std::string next = std::string(" -t '") + kSignedNext + "'";
    run("minisign -S -s " + at("a.key") + " -m " + at("artifact") + " -x " + at("a.sig") + next);
    run("minisign -S -l -s " + at("a.key") + " -m " + at("artifact") + " -x " + at("legacy.sig") +
        next);
    run("minisign -S -s " + at("b.key") + " -m " + at("artifact") + " -x " + at("b.sig") + next);
    int n = 0;
    // Each comment gets its own file c0.sig, c1.sig and so on, signed with key a over the same
    // artifact, so only the trusted comment differs between them.
    for (const char* comment :
         {"velmora 1.2.0 linux-x86_64", "velmora 1.3.0 linux-x86_64", "velmora 1.5.0 linux-x86_64",
          "velmora 1.4.0 windows-x86_64", "velmora 1.4.0", "timestamp:1765000000\tfile:velmora"}) {
      std::string sig = "c" + std::to_string(n++) + ".sig";
      run("minisign -S -s " + at("a.key") + " -m " + at("artifact") + " -x " + at(sig.c_str()) +
          " -t '" + comment + "'");
      keys_->by_comment[comment] = base64(read_text(keys_->dir / sig));
    }
    keys_->pubkey = base64(read_text(keys_->dir / "a.pub"));
    keys_->prehashed = base64(read_text(keys_->dir / "a.sig"));
    keys_->legacy = base64(read_text(keys_->dir / "legacy.sig"));
    keys_->other_key = base64(read_text(keys_->dir / "b.sig"));
    std::string sig = read_text(keys_->dir / "a.sig");
    // "\ntrusted comment: " is 18 characters, so the x goes at the start of the comment's text;
    // the file keeps its shape, but the signature over the comment no longer matches.
    auto comment = sig.find("\ntrusted comment: ");
    sig.insert(comment + 18, "x");
    keys_->altered_comment = base64(sig);
  }
  static void TearDownTestSuite() {
    fs::remove_all(keys_->dir);
    delete keys_;
  }

  void SetUp() override {
    // A fresh install folder for every test, numbered by counter_, so replacements and leftovers
    // from one test cannot affect the next.
    folder_ = keys_->dir / ("install-" + std::to_string(counter_++));
    fs::create_directories(folder_);
    executable_ = folder_ / "velmora";
    std::ofstream(executable_) << "old program";
    fs::permissions(executable_, fs::perms(0755));

    // Runs on the server's thread, so the shared answer is read under mutex_; manifest_answer_,
    // when set, replaces both other answers, and status 204 sends headers with no body.
    server_.route("/veriz/linux/x86_64/manifest.json", [this](velmora::testing::Responder& r) {
      std::lock_guard lock(mutex_);
      ++manifest_requests_;
      if (manifest_answer_) {
        manifest_answer_(r);
      } else if (manifest_status_ == 204) {
        r.head(204, 0);
      } else {
        r.respond(manifest_status_, manifest_.dump());
      }
    });
    server_.route("/artifacts/new", [this](velmora::testing::Responder& r) {
      std::string body;
      std::size_t announced;
      {
        std::lock_guard lock(mutex_);
        body = served_artifact_;
        // The announced length can be larger than the body that is actually sent, which is how a
        // cut-off download is produced.
        announced = announced_length_ ? *announced_length_ : body.size();
      }
      r.head(200, announced);
      if (!hold_half_) {
        r.write(body);
        return;
      }
      // Half the body, and the rest once the test has looked at what arrived.
      r.write(std::string_view(body).substr(0, body.size() / 2));
      // Waits up to 30 seconds for send_rest_; after that time it sends the rest anyway, so a
      // failing test still ends.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!send_rest_ && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      r.write(std::string_view(body).substr(body.size() / 2));
    });
    server_.start();

    shell::CompiledContext context;
    // 1.3.0 is the running version that offered releases must be newer than; the endpoint keeps
    // its placeholders for the plugin to fill in with the target and architecture.
    context.configuration.version = "1.3.0";
    context.configuration.plugins["updater"] = {
        {"endpoints", {server_.url("/veriz/{{target}}/{{arch}}/manifest.json")}},
        {"pubkey", keys_->pubkey},
        {"windows", {{"installMode", "passive"}}}};
    app_ = std::make_unique<shell::App>(shell::new_app_builder(), std::move(context),
                                        shell::LaunchInfo{});
    // Jobs posted from workers are only queued here, and run when wait() drains them on the test
    // thread, which acts as the main loop.
    app_->set_main_poster([this](std::function<void()> job) {
      std::lock_guard lock(mutex_);
      main_jobs_.push_back(std::move(job));
    });
    app_->attach_page(&page_);
    // Records the exit code instead of ending the test process when an install finishes.
    app_->on_exit = [this](int code) { exit_code_ = code; };
    plugin_ = shell::make_updater_plugin({executable_});
    ASSERT_TRUE(plugin_->initialize(*app_));
    // By default the server offers 1.4.0 with the prehashed signature over the unchanged artifact.
    set_release("1.4.0", keys_->prehashed);
    served_artifact_ = keys_->artifact;
  }
  void TearDown() override {
    app_.reset();  // its runtime's threads end first
    server_.stop();
  }

  void set_release(const std::string& version, const std::string& signature,
                   const std::string& platform = "linux-x86_64") {
    std::lock_guard lock(mutex_);
    manifest_status_ = 200;
    manifest_ = {
        {"version", version},
        {"notes", "Исправления"},
        {"pub_date", "2026-12-01T00:00:00Z"},
        {"platforms",
         {{platform, {{"signature", signature}, {"url", server_.url("/artifacts/new")}}}}}};
  }

  // Runs what the plugin posted to the main loop until `done` holds.
  bool wait(const std::function<bool()>& done, int ms = 10000) {
    // Each round takes the whole queue under mutex_ and runs the jobs without holding it, because
    // jobs such as the reply route lock mutex_ themselves; it returns false once ms milliseconds
    // have passed.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true) {
      std::deque<std::function<void()>> jobs;
      {
        std::lock_guard lock(mutex_);
        jobs.swap(main_jobs_);
      }
      for (auto& job : jobs) job();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::shared_ptr<std::optional<shell::CommandReply>> start(const std::string& command, Json args) {
    // The reply slot is shared with the route, so the route can fill it after start has returned,
    // whichever thread runs it.
    auto reply = std::make_shared<std::optional<shell::CommandReply>>();
    shell::CommandInvocation c;
    c.command = command;
    c.payload = std::move(args);
    c.reply = shell::ReplyRoute([this, reply](shell::CommandReply r) {
      std::lock_guard lock(mutex_);
      *reply = std::move(r);
    });
    // handle must accept the command even though the answer only comes later.
    EXPECT_TRUE(plugin_->handle(*app_, c));
    return reply;
  }
  bool has(const std::shared_ptr<std::optional<shell::CommandReply>>& reply) {
    std::lock_guard lock(mutex_);
    return reply->has_value();
  }
  shell::CommandReply call(const std::string& command, Json args = Json::object()) {
    auto reply = start(command, std::move(args));
    // If no answer arrives in time, the test fails and gets the reply "no reply" in its place.
    EXPECT_TRUE(wait([&] { return has(reply); })) << command << " did not answer";
    std::lock_guard lock(mutex_);
    return reply->value_or(shell::CommandReply::failure("no reply"));
  }

  std::vector<Json> events() {
    std::vector<Json> out;
    // The ids on the channel must count 0, 1, 2 and so on with no gaps; only the messages
    // themselves are returned.
    for (std::size_t i = 0; i < page_.received[kChannel].size(); ++i) {
      EXPECT_EQ(page_.received[kChannel][i]["id"], i);
      out.push_back(page_.received[kChannel][i]["message"]);
    }
    return out;
  }

  // Files beside the program whose names mark them as replacement temporaries, which is where a
  // download waits to be installed.
  std::vector<fs::path> temporaries() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (shell::is_replacement_temporary_name(entry.path().filename().native())) {
        found.push_back(entry.path());
      }
    }
    return found;
  }

  Json channel_args(const Json& rid) const {
    // The onEvent string names the channel id, so the plugin's events arrive in Page::received
    // under kChannel.
    return {{"onEvent", "__CHANNEL__:" + std::to_string(kChannel)}, {"rid", rid}};
  }

  std::vector<std::string> folder_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  static constexpr std::int64_t kChannel = 31;
  // Records every message sent to a page callback, grouped by callback id.
  struct Page final : shell::PageSink {
    void deliver_to_callback(std::int64_t id, const Json& message) override {
      received[id].push_back(message);
    }
    std::map<std::int64_t, std::vector<Json>> received;
  };

  static Signed* keys_;
  static inline int counter_ = 0;
  fs::path folder_, executable_;
  velmora::testing::LoopbackServer server_;
  std::mutex mutex_;
  int manifest_status_ = 200;
  int manifest_requests_ = 0;
  Json manifest_;
  std::string served_artifact_;
  std::optional<std::size_t> announced_length_;
  std::function<void(velmora::testing::Responder&)> manifest_answer_;  // instead of the above
  // Atomic because the artifact route polls them on the server thread without taking mutex_.
  std::atomic<bool> hold_half_{false}, send_rest_{false};
  std::deque<std::function<void()>> main_jobs_;
  Page page_;
  std::optional<int> exit_code_;
  std::unique_ptr<shell::App> app_;
  std::unique_ptr<shell::Plugin> plugin_;
};
Signed* Updater::keys_ = nullptr;

// Both the 204 answer and manifests whose version is not newer than 1.3.0 answer null.
TEST_F(Updater, NoNewerReleaseAnswersNull) {
  {
    std::lock_guard lock(mutex_);
    manifest_status_ = 204;
  }
  auto none = call("check");
  EXPECT_TRUE(none.ok) << none.value;
  EXPECT_TRUE(none.value.is_null());
  for (const char* version : {"1.3.0", "1.2.9", "1.3.0-rc.1"}) {
    set_release(version, keys_->prehashed);
    auto reply = call("check");
    EXPECT_TRUE(reply.ok) << reply.value;
    EXPECT_TRUE(reply.value.is_null()) << version;
  }
  // Each of the four checks fetches the manifest again: one answered 204 and three with a release.
  EXPECT_EQ(manifest_requests_, 4);
}

TEST_F(Updater, CheckAnswersTheReleaseAndKeepsIt) {
  auto reply = call("check");
  ASSERT_TRUE(reply.ok) << reply.value;
  const Json& u = reply.value;
  EXPECT_EQ(u["available"], true);
  EXPECT_EQ(u["currentVersion"], "1.3.0");
  EXPECT_EQ(u["version"], "1.4.0");
  EXPECT_EQ(u["date"], "2026-12-01T00:00:00Z");
  EXPECT_EQ(u["body"], "Исправления");
  EXPECT_EQ(u["rawJson"], manifest_);
  ASSERT_TRUE(u["rid"].is_number_unsigned());
  // Closing succeeds only if the check registered the update as a resource under that id.
  EXPECT_TRUE(app_->resources().close(u["rid"].get<std::uint32_t>()));
}

TEST_F(Updater, AnInstallationThatCannotReplaceItsFileIsOfferedNoUpdate) {
  // Without the executable there is nothing to replace, so the check offers nothing.
  fs::remove(executable_);
  auto gone = call("check");
  EXPECT_TRUE(gone.ok) << gone.value;
  EXPECT_TRUE(gone.value.is_null());

  std::ofstream(executable_) << "old program";
  if (geteuid() != 0) {  // permission bits do not stop root
    // In a read-only folder no replacement can be written beside the program, so the check again
    // offers nothing.
    fs::permissions(folder_, fs::perms(0555));
    auto read_only = call("check");
    fs::permissions(folder_, fs::perms(0755));
    EXPECT_TRUE(read_only.ok) << read_only.value;
    EXPECT_TRUE(read_only.value.is_null());
  }
  // The refused checks must leave no files behind before the normal check offers 1.4.0.
  EXPECT_EQ(folder_files(), std::vector<std::string>{"velmora"});
  auto offered = call("check");
  ASSERT_TRUE(offered.ok) << offered.value;
  EXPECT_EQ(offered.value["version"], "1.4.0");
}

TEST_F(Updater, AManifestWithoutThisPlatformIsAnError) {
  set_release("1.4.0", keys_->prehashed, "windows-x86_64");
  auto reply = call("check");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "the platform \"linux-x86_64\" is not in the release manifest");
}

TEST_F(Updater, AVerifiedUpdateReplacesTheProgramAndEndsItWithCodeZero) {
  // Runs once with the prehashed signature and once with the legacy one; both must install.
  for (const std::string* signature : {&keys_->prehashed, &keys_->legacy}) {
    std::ofstream(executable_) << "old program";
    page_.received.clear();
    exit_code_.reset();
    set_release("1.4.0", *signature);
    auto found = call("check");
    ASSERT_TRUE(found.ok) << found.value;
    auto reply = start(
        "download_and_install",
        {{"onEvent", "__CHANNEL__:" + std::to_string(kChannel)}, {"rid", found.value["rid"]}});
    ASSERT_TRUE(wait([&] { return exit_code_.has_value() || has(reply); }));
    ASSERT_FALSE(has(reply)) << reply->value().value;  // a successful install answers nothing
    EXPECT_EQ(exit_code_, 0);

    EXPECT_TRUE(read_text(executable_) == keys_->artifact);
    EXPECT_EQ(fs::status(executable_).permissions() & fs::perms::mask, fs::perms(0755));
    EXPECT_EQ(folder_files(), std::vector<std::string>{"velmora"});

    auto seen = events();
    ASSERT_GE(seen.size(), 3u);
    // Expected events: Started with the full length, then only Progress events whose chunk lengths
    // add up to the artifact's size, then Finished.
    EXPECT_EQ(seen.front(),
              (Json{{"event", "Started"}, {"data", {{"contentLength", keys_->artifact.size()}}}}));
    EXPECT_EQ(seen.back(), (Json{{"event", "Finished"}}));
    std::size_t total = 0;
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
      EXPECT_EQ(seen[i]["event"], "Progress");
      total += seen[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(total, keys_->artifact.size());
  }
}

TEST_F(Updater, BadSignaturesCutDownloadsAndReleasesSignedOtherwiseChangeNothing) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* error;
  };
  std::string tampered = keys_->artifact;
  // Flips the lowest bit of the middle byte, so the length stays the same and only the signature
  // check can notice the change.
  tampered[tampered.size() / 2] ^= 0x01;
  std::vector<Case> cases = {
      {"tampered artifact", [&] { served_artifact_ = tampered; },
       "The update's signature is not valid: the signature does not match the downloaded file"},
      {"another key", [&] { set_release("1.4.0", keys_->other_key); },
       "The update's signature is not valid: the signature was made with the key"},
      {"altered trusted comment", [&] { set_release("1.4.0", keys_->altered_comment); },
       "The update's signature is not valid: the signature's trusted comment was altered"},
      {"cut-off body",
       [&] {
         // The full length is announced but only a third is sent, so the connection ends before
         // the body is complete.
         announced_length_ = keys_->artifact.size();
         served_artifact_ = keys_->artifact.substr(0, keys_->artifact.size() / 3);
       },
       "Download failed: "},
  };
  // Whoever serves the manifest chooses its version; the signed words must agree with it, name
  // this platform and be newer than this program.
  const std::vector<std::pair<const char*, const char*>> signed_otherwise = {
      {"velmora 1.2.0 linux-x86_64", "the signed version 1.2.0 is not the offered version 1.4.0"},
      {"velmora 1.3.0 linux-x86_64", "the signed version 1.3.0 is not the offered version 1.4.0"},
      {"velmora 1.5.0 linux-x86_64", "the signed version 1.5.0 is not the offered version 1.4.0"},
      {"velmora 1.4.0 windows-x86_64",
       "the release is signed for windows-x86_64, not for linux-x86_64"},
      {"velmora 1.4.0",
       "the signature's trusted comment \"velmora 1.4.0\" does not name a release"},
      {"timestamp:1765000000\tfile:velmora",
       "the signature's trusted comment \"timestamp:1765000000\tfile:velmora\" does not name"},
  };
  std::vector<std::string> refusals;
  // Reserving first keeps push_back from reallocating, so the c_str() pointers kept in cases stay
  // valid.
  refusals.reserve(signed_otherwise.size());
  for (const auto& [comment, error] : signed_otherwise) {
    refusals.push_back(std::string("The update is refused: ") + error);
    cases.push_back(
        {comment, [&, comment = comment] { set_release("1.4.0", keys_->by_comment.at(comment)); },
         refusals.back().c_str()});
  }
  for (const auto& c : cases) {
    // Each case starts again from a good release and artifact, then applies only its own change.
    set_release("1.4.0", keys_->prehashed);
    served_artifact_ = keys_->artifact;
    announced_length_.reset();
    c.arrange();
    auto found = call("check");
    ASSERT_TRUE(found.ok) << c.what << ": " << found.value;
    auto reply =
        call("download_and_install",
             {{"onEvent", "__CHANNEL__:" + std::to_string(kChannel)}, {"rid", found.value["rid"]}});
    EXPECT_FALSE(reply.ok) << c.what;
    EXPECT_TRUE(reply.value.get<std::string>().starts_with(c.error))
        << c.what << ": " << reply.value;
    // After every refusal the old program is unchanged, no download is left beside it and the
    // program keeps running.
    EXPECT_TRUE(read_text(executable_) == "old program") << c.what;
    EXPECT_EQ(folder_files(), std::vector<std::string>{"velmora"}) << c.what;
    EXPECT_FALSE(exit_code_.has_value()) << c.what;
  }
}

TEST_F(Updater, DownloadAndInstallAlsoWorkAsTwoSteps) {
  auto found = call("check");
  ASSERT_TRUE(found.ok) << found.value;
  Json rid = found.value["rid"];
  // install without an earlier download is refused with an error.
  auto early = call("install", {{"rid", rid}});
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.value, "the update has not been downloaded");

  auto downloaded =
      call("download", {{"onEvent", "__CHANNEL__:" + std::to_string(kChannel)}, {"rid", rid}});
  ASSERT_TRUE(downloaded.ok) << downloaded.value;
  // Downloading alone must not touch the program.
  EXPECT_TRUE(read_text(executable_) == "old program");
  EXPECT_EQ(events().back(), (Json{{"event", "Finished"}}));
  // The verified release waits beside the program for the installation.
  auto waiting = temporaries();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_TRUE(read_text(waiting.front()) == keys_->artifact);

  start("install", {{"rid", rid}});
  ASSERT_TRUE(wait([&] { return exit_code_.has_value(); }));
  EXPECT_EQ(exit_code_, 0);
  EXPECT_TRUE(read_text(executable_) == keys_->artifact);

  EXPECT_EQ(folder_files(), std::vector<std::string>{"velmora"});

  // Once the install has succeeded, an id that was never registered is refused as invalid.
  auto unknown = call("install", {{"rid", 9999}});
  EXPECT_EQ(unknown.value, "resource id is invalid");
}

TEST_F(Updater, AnUpdateLetGoBeforeItsInstallationTakesItsDownloadAlong) {
  auto found = call("check");
  ASSERT_TRUE(found.ok) << found.value;
  auto downloaded = call("download", channel_args(found.value["rid"]));
  ASSERT_TRUE(downloaded.ok) << downloaded.value;
  EXPECT_EQ(temporaries().size(), 1u);
  // Closing the update before installing it must delete its waiting download and keep the old
  // program.
  EXPECT_TRUE(app_->resources().close(found.value["rid"].get<std::uint32_t>()));
  EXPECT_EQ(folder_files(), std::vector<std::string>{"velmora"});
  EXPECT_TRUE(read_text(executable_) == "old program");
}

// The release is written beside the program as it arrives, not gathered in memory first.
TEST_F(Updater, TheReleaseIsStreamedToAFileBesideTheProgram) {
  // The server stops after half the artifact until send_rest_ is set.
  hold_half_ = true;
  auto found = call("check");
  ASSERT_TRUE(found.ok) << found.value;
  auto reply = start("download_and_install", channel_args(found.value["rid"]));
  const std::size_t half = keys_->artifact.size() / 2;
  auto arrived = [&] {
    std::size_t total = 0;
    for (const auto& e : events()) {
      if (e["event"] == "Progress") total += e["data"]["chunkLength"].get<std::size_t>();
    }
    return total;
  };
  ASSERT_TRUE(wait([&] { return arrived() >= half; }));
  auto partial = temporaries();
  ASSERT_EQ(partial.size(), 1u);
  // The temporary already holds exactly as many bytes as the Progress events reported, so each
  // chunk is written to the file as it arrives.
  EXPECT_EQ(fs::file_size(partial.front()), arrived());
  EXPECT_TRUE(read_text(partial.front()) == keys_->artifact.substr(0, arrived()));
  EXPECT_TRUE(read_text(executable_) == "old program");

  send_rest_ = true;
  ASSERT_TRUE(wait([&] { return exit_code_.has_value() || has(reply); }));
  ASSERT_FALSE(has(reply)) << reply->value().value;
  EXPECT_TRUE(read_text(executable_) == keys_->artifact);
  EXPECT_EQ(folder_files(), std::vector<std::string>{"velmora"});
}

TEST_F(Updater, AManifestLargerThanOneMebibyteIsRefused) {
  // Exactly 1 MiB is accepted; one byte more is refused both with a Content-Length header and
  // without one.
  const std::size_t limit = 1024 * 1024;
  auto padded = [&](std::size_t size) {
    std::string text = manifest_.dump();
    // Spaces after the JSON text keep it valid, so only its size decides whether it is accepted.
    return text + std::string(size - text.size(), ' ');  // still valid JSON
  };
  struct Case {
    const char* what;
    std::string body;
    bool announced;  // with a Content-Length; else the body ends with the connection
    bool accepted;
  };
  const Case cases[] = {
      {"exactly the limit", padded(limit), true, true},
      {"one byte more, announced", padded(limit + 1), true, false},
      {"one byte more, unannounced", padded(limit + 1), false, false},
      {"far more, unannounced", padded(8 * limit), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard lock(mutex_);
      // Captures the case by reference; cases outlives every check made in the loop.
      manifest_answer_ = [&c](velmora::testing::Responder& r) {
        if (c.announced) {
          r.respond(200, c.body);
        } else {
          // A raw response with no Content-Length, so the client only knows the size when the
          // connection closes and has to stop once it passes the limit.
          r.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
          r.write(c.body);
        }
      };
    }
    auto reply = call("check");
    if (c.accepted) {
      ASSERT_TRUE(reply.ok) << reply.value;
      EXPECT_EQ(reply.value["version"], "1.4.0");
    } else {
      ASSERT_FALSE(reply.ok);
      EXPECT_EQ(reply.value,
                "Could not fetch a valid release manifest: the release manifest is larger than "
                "1 MiB");
    }
  }
}

// Behind a tunnelling proxy, the proxy's "200 Connection established" is not the update server's
// answer: "nothing newer" and errors still read as what the server said.
TEST_F(Updater, BehindAProxyTheServersStatusDecides) {
  velmora::testing::ConnectProxy proxy;
  velmora::testing::ProxyEnvironment environment(proxy.url());
  {
    std::lock_guard lock(mutex_);
    manifest_status_ = 204;
  }
  auto none = call("check");
  EXPECT_TRUE(none.ok) << none.value;
  EXPECT_TRUE(none.value.is_null()) << none.value;
  {
    std::lock_guard lock(mutex_);
    manifest_status_ = 404;
  }
  auto missing = call("check");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value,
            "Could not fetch a valid release manifest: the update server answered with status 404");

  set_release("1.4.0", keys_->prehashed);
  auto found = call("check");
  ASSERT_TRUE(found.ok) << found.value;
  EXPECT_EQ(found.value["version"], "1.4.0");
  auto reply = start("download_and_install", channel_args(found.value["rid"]));
  ASSERT_TRUE(wait([&] { return exit_code_.has_value() || has(reply); }));
  ASSERT_FALSE(has(reply)) << reply->value().value;
  EXPECT_TRUE(read_text(executable_) == keys_->artifact);
  // Every request gets its own tunnel: three checks and one download make four.
  EXPECT_EQ(proxy.tunnels(), 4);
}

// With no proxy variable, the update check and the update itself go through the proxy set in the
// desktop's settings; the desktop's "no proxy" is a direct check.
TEST_F(Updater, TheDesktopsProxyCarriesTheCheckAndTheUpdate) {
  velmora::testing::ConnectProxy proxy;
  velmora::testing::ProxyEnvironment no_variables;
  {
    velmora::testing::DesktopProxy settings(proxy.url());
    auto found = call("check");
    ASSERT_TRUE(found.ok) << found.value;
    EXPECT_EQ(found.value["version"], "1.4.0");
    // The check alone opened one tunnel, and the download below opens the second.
    EXPECT_EQ(proxy.tunnels(), 1);
    auto reply = start("download_and_install", channel_args(found.value["rid"]));
    ASSERT_TRUE(wait([&] { return exit_code_.has_value() || has(reply); }));
    ASSERT_FALSE(has(reply)) << reply->value().value;
    EXPECT_TRUE(read_text(executable_) == keys_->artifact);
    EXPECT_EQ(proxy.tunnels(), 2);
  }
  // After the settings scope ends, the desktop says there is no proxy, so the check goes direct
  // and the count stays at 2.
  auto direct = call("check");
  ASSERT_TRUE(direct.ok) << direct.value;
  EXPECT_EQ(proxy.tunnels(), 2);
}

// The page's reply route holds the page's own objects: the updater's jobs hand their answers to
// the main loop, which delivers them and lets the route go there, never on a worker.
TEST_F(Updater, RepliesAreDeliveredAndLetGoOnTheMainLoop) {
  const auto main_thread = std::this_thread::get_id();
  auto found = call("check");
  ASSERT_TRUE(found.ok) << found.value;
  // Its destructor reports the thread on which the last owner let it go, which shows where the
  // reply route was destroyed.
  struct Probe {
    std::function<void()> on_release;
    ~Probe() {
      if (on_release) on_release();
    }
  };
  const std::pair<const char*, Json> calls[] = {
      {"check", Json::object()},
      {"download", channel_args(found.value["rid"])},
  };
  for (const auto& [command, args] : calls) {
    SCOPED_TRACE(command);
    std::vector<std::thread::id> delivered, released;
    {
      auto probe = std::make_shared<Probe>();
      probe->on_release = [&] {
        std::lock_guard lock(mutex_);
        released.push_back(std::this_thread::get_id());
      };
      shell::CommandInvocation c;
      c.command = command;
      c.payload = args;
      c.reply = shell::ReplyRoute([&, probe](shell::CommandReply) {
        std::lock_guard lock(mutex_);
        delivered.push_back(std::this_thread::get_id());
      });
      // After this reset only the route's copy keeps the probe alive, so on_release runs when the
      // route itself is destroyed.
      probe.reset();
      EXPECT_TRUE(plugin_->handle(*app_, c));
    }
    ASSERT_TRUE(wait([&] {
      std::lock_guard lock(mutex_);
      return !released.empty();
    }));
    // Exactly one delivery, made on the test thread, which runs the queued main-loop jobs.
    EXPECT_EQ(delivered, std::vector<std::thread::id>{main_thread});
    EXPECT_EQ(released, std::vector<std::thread::id>{main_thread});
  }
}

// A job that throws (here an allocation that fails on the worker) is answered with an error; the
// program goes on, and nothing of the download is left.
TEST_F(Updater, AJobThatThrowsIsAnsweredAndTheProgramGoesOn) {
  auto found = call("check");
  ASSERT_TRUE(found.ok) << found.value;
  std::atomic<bool> thrown = false;
  // Only the first post throws std::bad_alloc; later posts queue as usual, so the error reply can
  // still reach the main loop.
  app_->set_main_poster([this, &thrown](std::function<void()> job) {
    if (!thrown.exchange(true)) throw std::bad_alloc();
    std::lock_guard lock(mutex_);
    main_jobs_.push_back(std::move(job));
  });
  auto reply = call("download_and_install", channel_args(found.value["rid"]));
  EXPECT_TRUE(thrown);
  EXPECT_FALSE(reply.ok);
  // The reply names the command and the exception's text, and the download leaves no file behind.
  EXPECT_EQ(reply.value,
            "task updater download_and_install panicked with message \"std::bad_alloc\"");
  EXPECT_EQ(folder_files(), std::vector<std::string>{"velmora"});
  EXPECT_FALSE(exit_code_.has_value());

  auto again = call("check");
  EXPECT_TRUE(again.ok) << again.value;
}

// Calls check_signed_release directly, without a server.
TEST(UpdateSignedRelease, TheSignedVersionMustBeTheOfferedOneAndNewer) {
  // Only the version and the trusted comment are filled in, since those are what this check
  // compares.
  auto release_of = [](const char* version, const char* comment) {
    shell::update::Release r;
    r.version = version;
    r.semver = shell::update::parse_version(version).value();
    r.signature.trusted_comment = comment;
    return r;
  };
  const auto current = shell::update::parse_version("1.3.0").value();
  struct Case {
    const char* version;
    const char* comment;
    const char* error;  // empty: accepted
  };
  // Accepted: a leading v on the offered version and a newer pre-release. Refused: versions not
  // newer than 1.3.0, different build metadata, and comments that do not exactly follow the
  // "<name> <version> <platform>" form, including a double space, another first word, a short
  // version and an extra word.
  for (const auto& [version, comment, error] : std::initializer_list<Case>{
           {"1.4.0", "velmora 1.4.0 linux-x86_64", ""},
           {"v1.4.0", "velmora 1.4.0 linux-x86_64", ""},
           {"1.3.1-rc.1", "velmora 1.3.1-rc.1 linux-x86_64", ""},
           {"1.3.0", "velmora 1.3.0 linux-x86_64",
            "the signed version 1.3.0 is not newer than this program's 1.3.0"},
           {"1.3.0-rc.1", "velmora 1.3.0-rc.1 linux-x86_64",
            "the signed version 1.3.0-rc.1 is not newer than this program's 1.3.0"},
           {"1.4.0+build.2", "velmora 1.4.0+build.1 linux-x86_64",
            "the signed version 1.4.0+build.1 is not the offered version 1.4.0+build.2"},
           {"1.4.0", "velmora 1.4.0  linux-x86_64",
            "the signature's trusted comment \"velmora 1.4.0  linux-x86_64\" does not name a "
            "release as \"velmora <version> <platform>\""},
           {"1.4.0", "other 1.4.0 linux-x86_64", "the signature's trusted comment"},
           {"1.4.0", "velmora 1.4 linux-x86_64", "the signature's trusted comment"},
           {"1.4.0", "velmora 1.4.0 linux-x86_64 extra", "the signature's trusted comment"},
       }) {
    auto checked = shell::update::check_signed_release(release_of(version, comment), current,
                                                       "1.3.0", "linux-x86_64");
    if (std::string_view(error).empty()) {
      EXPECT_TRUE(checked) << comment << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << comment;
      EXPECT_TRUE(checked.error().starts_with(error)) << comment << ": " << checked.error();
    }
  }
}

TEST(UpdateInstall, AProgramReachedThroughALinkIsReplacedWhereItLives) {
  auto dir = fs::temp_directory_path() / ("velmora-link-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "real");
  std::ofstream(dir / "real" / "velmora") << "old";
  fs::create_symlink(dir / "real" / "velmora", dir / "velmora");
  Bytes fresh{'n', 'e', 'w'};
  // The executable is reached through a symbolic link, and the temporary must be made in the
  // folder of the real file it points to.
  auto replacement = shell::update::begin_executable(dir / "velmora");
  ASSERT_TRUE(replacement) << replacement.error();
  EXPECT_EQ(replacement.value().temporary().parent_path(), dir / "real");
  ASSERT_TRUE(shell::update::write_executable(replacement.value(), fresh));
  ASSERT_TRUE(shell::update::commit_executable(replacement.value()));
  // The link stays in place while the file it points to gets the new bytes and mode 0755.
  EXPECT_TRUE(fs::is_symlink(dir / "velmora"));
  EXPECT_EQ(read_text(dir / "real" / "velmora"), "new");
  EXPECT_EQ(fs::status(dir / "real" / "velmora").permissions() & fs::perms::mask, fs::perms(0755));
  // A path with no file behind it cannot be prepared for replacement.
  EXPECT_FALSE(shell::update::begin_executable(dir / "absent"));
  fs::remove_all(dir);
}

}  // namespace
