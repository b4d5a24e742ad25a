#include "shell/plugins/updater.hpp"

#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <vector>

#include "shell/app.hpp"
#include "shell/channel.hpp"
#include "shell/platform/paths.hpp"
#include "shell/plugins/http_get.hpp"
#include "shell/plugins/minisign.hpp"
#include "shell/plugins/target.hpp"
#include "shell/plugins/update_release.hpp"

namespace shell {

namespace {

// How release manifests and signed releases name this build's platform.
std::string platform_key() { return std::string(kTargetOs) + "-" + kReleaseArch; }

// A release found by check, held by the page through its resource id.
struct PendingUpdate {
  update::Release release;
  std::mutex mutex;
  std::optional<std::vector<std::uint8_t>> verified;  // set once downloaded and checked
};

// What the updater reads over HTTP: the whole body of any status, held in memory for parsing
// or for checking its signature.
struct Fetched {
  long status = 0;
  std::vector<std::uint8_t> body;
};

// `on_start` (with the Content-Length) comes once, before the first piece of a successful (2xx)
// answer's body, or at its end when it has none; `on_piece` with each piece of that body.
struct Progress {
  std::function<void(std::optional<std::uint64_t>)> on_start;
  std::function<void(std::span<const std::uint8_t>)> on_piece;
};

ErrorOr<Fetched> fetch(const std::string& url, const std::string& accept,
                       const Progress& progress = {}) {
  Fetched fetched;
  std::optional<http::Head> final_head;
  bool started = false;
  auto success = [&] { return final_head->status >= 200 && final_head->status < 300; };
  auto start = [&] {
    if (started) return;
    started = true;
    if (success() && progress.on_start) progress.on_start(final_head->content_length);
  };
  http::Handlers handlers{
      .on_head =
          [&](const http::Head& head) {
            final_head = head;
            return true;
          },
      .on_body =
          [&](std::span<const std::uint8_t> piece) {
            start();
            fetched.body.insert(fetched.body.end(), piece.begin(), piece.end());
            if (success() && progress.on_piece && !piece.empty()) progress.on_piece(piece);
            return true;
          },
  };
  auto outcome = http::get({.url = url,
                            .headers = {"Accept: " + accept},
                            .user_agent = "velmora-updater",
                            .max_redirects = 5,
                            .stall = std::chrono::seconds(60),
                            .connect_timeout = std::chrono::seconds(30)},
                           handlers);
  using End = http::Outcome::End;
  switch (outcome.end) {
    case End::kComplete:
      break;
    case End::kNoHandle:
      return fail("cannot start an HTTP request");
    case End::kBodyCutShort:
      return fail("the transfer ended before the whole body arrived");
    default:
      return fail(outcome.error);
  }
  start();  // an empty body still starts (and so ends) the transfer
  fetched.status = final_head->status;
  return fetched;
}

class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(UpdaterOptions options) : options_(std::move(options)) {}
  std::string_view name() const override { return "updater"; }

  bool handle(App& app, PluginCall& call) override {
    const std::string& c = call.command;
    if (c == "check") {
      ReplyRoute reply = call.reply;
      App* a = &app;
      auto executable = options_.executable;
      app.runtime().spawn([a, reply, executable] {
        auto result = check(*a, executable);
        reply.deliver(result ? CommandReply::success(result.release_value())
                             : CommandReply::failure(result.error()));
      });
      return true;
    }
    if (c != "download" && c != "install" && c != "download_and_install") return false;

    if (!call.args.is_object() || !call.args.contains("rid") ||
        !call.args["rid"].is_number_integer() || call.args["rid"].get<std::int64_t>() < 0) {
      call.reply.deliver(CommandReply::failure("invalid args `rid` for command `" + c + "`"));
      return true;
    }
    auto pending = app.resources().get<PendingUpdate>(
        static_cast<std::uint32_t>(call.args["rid"].get<std::int64_t>()));
    if (!pending) {
      call.reply.deliver(CommandReply::failure("resource id is invalid"));
      return true;
    }
    std::optional<Channel> channel;
    if (c != "install") {
      channel = Channel::from_argument(app, call.args.value("onEvent", Json()));
      if (!channel) {
        call.reply.deliver(CommandReply::failure("invalid args `onEvent` for command `" + c +
                                                 "`: expected a channel"));
        return true;
      }
    }
    ReplyRoute reply = call.reply;
    App* a = &app;
    auto executable = options_.executable;
    app.runtime().spawn([a, reply, pending, channel, executable, c] {
      if (channel) {
        auto downloaded = download(*a, *pending, *channel);
        if (!downloaded) {
          reply.deliver(CommandReply::failure(downloaded.error()));
          return;
        }
        if (c == "download") {
          reply.deliver(CommandReply::success(nullptr));
          return;
        }
      }
      auto installed = install(*pending, executable);
      if (!installed) {
        reply.deliver(CommandReply::failure(installed.error()));
        return;
      }
      // The new program is in place; this one ends (the page gets no answer).
      a->post_to_main([a] { a->request_exit(0); });
    });
    return true;
  }

 private:
  static ErrorOr<std::filesystem::path> target_of(
      const std::optional<std::filesystem::path>& executable) {
    if (executable) return *executable;
    auto own = platform::executable_path();
    if (!own) return fail("cannot find the program's file: " + own.error());
    return own.release_value();
  }

  static ErrorOr<Json> check(App& app, const std::optional<std::filesystem::path>& executable) {
    auto settings = app.config().plugins.find("updater");
    if (settings == app.config().plugins.end() || !settings->second.is_object() ||
        !settings->second.contains("endpoints") || !settings->second["endpoints"].is_array() ||
        settings->second["endpoints"].empty()) {
      return fail("the updater has no endpoints configured");
    }
    auto current = update::parse_version(app.config().version);
    if (!current) return fail("the program's " + current.error());
    const std::string platform = platform_key();
    std::string last_error;
    for (const auto& endpoint : settings->second["endpoints"]) {
      if (!endpoint.is_string()) continue;
      std::string url =
          update::expand_endpoint(endpoint.get<std::string>(), kTargetOs, kReleaseArch);
      auto response = fetch(url, "application/json");
      if (!response) {
        last_error = response.error();
        continue;
      }
      const long status = response.value().status;
      if (status == 204) return Json(nullptr);  // the server says: nothing newer
      if (status < 200 || status >= 300) {
        last_error = "the update server answered with status " + std::to_string(status);
        continue;
      }
      const auto& body = response.value().body;
      Json manifest = Json::parse(body.begin(), body.end(), nullptr, false);
      if (manifest.is_discarded()) {
        last_error = "the release manifest is not JSON";
        continue;
      }
      auto release = update::parse_manifest(manifest, platform);
      if (!release) return release.release_error();
      if (update::compare_versions(release.value().semver, current.value()) <= 0) {
        return Json(nullptr);
      }
      // Offering what cannot be installed would fail on every start (a read-only installation,
      // e.g. by a system package, is updated by its package manager).
      auto target = target_of(executable);
      auto replaceable =
          target ? update::check_replaceable(target.value()) : ErrorOr<void>(fail(target.error()));
      if (!replaceable) {
        std::cerr << "Version " << release.value().version
                  << " is available, but this installation cannot update itself: "
                  << replaceable.error() << std::endl;
        return Json(nullptr);
      }
      auto pending = std::make_shared<PendingUpdate>();
      pending->release = release.release_value();
      const auto& r = pending->release;
      Json answer = {{"available", true},
                     {"currentVersion", app.config().version},
                     {"version", r.version},
                     {"date", r.pub_date ? Json(*r.pub_date) : Json(nullptr)},
                     {"body", r.notes ? Json(*r.notes) : Json(nullptr)},
                     {"rawJson", r.raw}};
      answer["rid"] = app.resources().add(pending);
      return answer;
    }
    return fail("Could not fetch a valid release manifest: " + last_error);
  }

  static ErrorOr<void> download(App& app, PendingUpdate& pending, const Channel& events) {
    auto settings = app.config().plugins.find("updater");
    if (settings == app.config().plugins.end() || !settings->second.contains("pubkey") ||
        !settings->second["pubkey"].is_string()) {
      return fail("the updater has no public key configured");
    }
    auto key_text = minisign::decode_base64_text(settings->second["pubkey"].get<std::string>());
    if (!key_text) return fail("the updater's public key is not Base64");
    auto key = minisign::parse_public_key(key_text.value());
    if (!key) return fail("the updater's public key: " + key.error());

    Progress progress{
        .on_start =
            [&](std::optional<std::uint64_t> length) {
              events.send({{"event", "Started"},
                           {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
            },
        .on_piece =
            [&](std::span<const std::uint8_t> piece) {
              events.send({{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
            },
    };
    auto response = fetch(pending.release.url, "application/octet-stream", progress);
    if (!response) return fail("Download failed: " + response.error());
    if (response.value().status < 200 || response.value().status >= 300) {
      return fail("Download request failed with status: " +
                  std::to_string(response.value().status));
    }
    events.send({{"event", "Finished"}});
    auto& bytes = response.value().body;
    if (auto verified = minisign::verify(key.value(), pending.release.signature, bytes);
        !verified) {
      return fail("The update's signature is not valid: " + verified.error());
    }
    // The signature also covers its trusted comment; only that decides which version this is.
    auto current = update::parse_version(app.config().version);
    if (!current) return fail("the program's " + current.error());
    if (auto bound = update::check_signed_release(pending.release, current.value(),
                                                  app.config().version, platform_key());
        !bound) {
      return fail("The update is refused: " + bound.error());
    }
    std::lock_guard lock(pending.mutex);
    pending.verified = std::move(bytes);
    return {};
  }

  static ErrorOr<void> install(PendingUpdate& pending,
                               const std::optional<std::filesystem::path>& executable) {
    std::lock_guard lock(pending.mutex);
    if (!pending.verified) return fail("the update has not been downloaded");
    auto target = target_of(executable);
    if (!target) return target.release_error();
    return update::replace_executable(target.value(), *pending.verified);
  }

  UpdaterOptions options_;
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin(UpdaterOptions options) {
  return std::make_unique<UpdaterPlugin>(std::move(options));
}

}  // namespace shell
