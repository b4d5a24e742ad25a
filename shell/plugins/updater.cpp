#include "shell/plugins/updater.hpp"

#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <vector>

#include "shell/app/channel.hpp"
#include "shell/app/command_table.hpp"
#include "shell/app/tasks.hpp"
#include "shell/base/atomic_file.hpp"
#include "shell/ipc/ipc_arguments.hpp"
#include "shell/net/http_get.hpp"
#include "shell/platform/paths.hpp"
#include "shell/plugins/target.hpp"
#include "shell/update/minisign.hpp"
#include "shell/update/update_release.hpp"

namespace shell {

namespace {

// How release manifests and signed releases name this build's platform.
std::string platform_key() { return std::string(kTargetOs) + "-" + kReleaseArch; }

// A manifest is a few hundred bytes; a server that sends more is not one to believe.
constexpr std::uint64_t kManifestLimit = 1024 * 1024;

// A release found by check, held by the page through its resource id.
struct PendingUpdate {
  update::Release release;
  std::mutex mutex;
  // Once downloaded and checked: the new program, in a file beside the one it replaces. Dropped
  // with the update, that file goes again.
  std::optional<AtomicReplacement> verified;
};

// How the updater takes a successful (2xx) answer's body. `on_start` (with the Content-Length)
// comes once, before the first piece or at the end of an empty body; `on_piece` with each piece,
// its failure ending the transfer with that error. A body beyond `limit` is refused.
struct Receiver {
  std::optional<std::uint64_t> limit;
  std::string too_large;  // the error then
  std::function<void(std::optional<std::uint64_t>)> on_start;
  std::function<ErrorOr<void>(std::span<const std::uint8_t>)> on_piece;
};

// The final status. Only a 2xx answer's body is taken; any other ends the transfer at its head.
ErrorOr<long> fetch(const std::string& url, const std::string& accept, const Receiver& receiver) {
  std::optional<http::Head> final_head;
  std::optional<std::string> refused;
  std::uint64_t taken = 0;
  bool started = false;
  auto start = [&] {
    if (started) return;
    started = true;
    if (receiver.on_start) receiver.on_start(final_head->content_length);
  };
  auto too_large = [&](std::uint64_t size) { return receiver.limit && size > *receiver.limit; };
  http::Handlers handlers{
      .on_head =
          [&](const http::Head& head) {
            final_head = head;
            if (head.status < 200 || head.status >= 300) return false;
            if (head.content_length && too_large(*head.content_length)) {
              refused = receiver.too_large;
              return false;
            }
            return true;
          },
      .on_body =
          [&](std::span<const std::uint8_t> piece) {
            start();
            if (piece.empty()) return true;
            taken += piece.size();
            if (too_large(taken)) {
              refused = receiver.too_large;
              return false;
            }
            if (!receiver.on_piece) return true;
            auto taken_piece = receiver.on_piece(piece);
            if (!taken_piece) refused = taken_piece.error();
            return taken_piece.ok();
          },
  };
  auto outcome = http::get({.url = url,
                            .headers = {"Accept: " + accept},
                            .user_agent = "velmora-updater",
                            .max_redirects = 5,
                            .stall = std::chrono::seconds(60),
                            .connect_timeout = std::chrono::seconds(30)},
                           handlers);
  if (refused) return fail(*refused);
  using End = http::Outcome::End;
  switch (outcome.end) {
    case End::kComplete:
      break;
    case End::kStoppedAtHead:
      return final_head->status;  // not a success: its body is not wanted
    case End::kNoHandle:
      return fail("cannot start an HTTP request");
    case End::kBodyCutShort:
      return fail("the transfer ended before the whole body arrived");
    default:
      return fail(outcome.error);
  }
  start();  // an empty body still starts (and so ends) the transfer
  return final_head->status;
}

class UpdaterPlugin final : public TablePlugin {
 public:
  explicit UpdaterPlugin(UpdaterOptions options)
      : TablePlugin("updater", commands_of(this)), options_(std::move(options)) {}

 private:
  static CommandTable commands_of(UpdaterPlugin* self) {
    auto update = [self](PluginHost& host, CommandInvocation& call) {
      return self->start_update(host, call);
    };
    return {
        command("check", Run::kInOrder,
                [self](PluginHost& host, CommandInvocation& call) {
                  return self->start_check(host, call);
                }),
        command("download", Run::kInOrder, update),
        command("install", Run::kInOrder, update),
        command("download_and_install", Run::kInOrder, update),
    };
  }

  // Each asks the release server or the disk on a worker and answers from the main loop.
  ErrorOr<void> start_check(PluginHost& host, CommandInvocation& call) {
    PluginHost* h = &host;
    spawn_answering(host, call.reply, "updater check",
                    [h, executable = options_.executable]() -> std::optional<CommandReply> {
                      return encode_command_result(check(*h, executable));
                    });
    return {};
  }

  ErrorOr<void> start_update(PluginHost& host, CommandInvocation& call) {
    const std::string c = call.command;
    auto rid = TRY(index_argument(call, "rid", ""));
    auto pending = host.resources().get<PendingUpdate>(static_cast<std::uint32_t>(rid));
    if (!pending) return fail("resource id is invalid");
    std::optional<Channel> channel;
    if (c != "install") {
      channel = Channel::from_argument(host, json_argument(call, "onEvent"));
      if (!channel) return fail(invalid_args_text("onEvent", c, "expected a channel"));
    }
    PluginHost* h = &host;
    spawn_answering(host, call.reply, "updater " + c,
                    [h, pending, channel, executable = options_.executable,
                     c]() -> std::optional<CommandReply> {
                      if (channel) {
                        auto downloaded = download(*h, *pending, *channel, executable);
                        if (!downloaded || c == "download")
                          return encode_command_result(std::move(downloaded));
                      }
                      auto installed = install(*pending);
                      if (!installed) return encode_command_result(std::move(installed));
                      // The new program is in place; this one ends (the page gets no answer).
                      h->post_to_main([h] { h->request_exit(0); });
                      return std::nullopt;
                    });
    return {};
  }

  static ErrorOr<std::filesystem::path> target_of(
      const std::optional<std::filesystem::path>& executable) {
    if (executable) return *executable;
    auto own = platform::executable_path();
    if (!own) return fail("cannot find the program's file: " + own.error());
    return own.release_value();
  }

  static ErrorOr<Json> check(PluginHost& app,
                             const std::optional<std::filesystem::path>& executable) {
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
      std::string body;
      auto status = fetch(url, "application/json",
                          {.limit = kManifestLimit,
                           .too_large = "the release manifest is larger than 1 MiB",
                           .on_piece = [&](std::span<const std::uint8_t> piece) -> ErrorOr<void> {
                             body.append(piece.begin(), piece.end());
                             return {};
                           }});
      if (!status) {
        last_error = status.error();
        continue;
      }
      if (status.value() == 204) return Json(nullptr);  // the server says: nothing newer
      if (status.value() < 200 || status.value() >= 300) {
        last_error = "the update server answered with status " + std::to_string(status.value());
        continue;
      }
      Json manifest = Json::parse(body, nullptr, false);
      if (manifest.is_discarded()) {
        last_error = "the release manifest is not JSON";
        continue;
      }
      auto release = TRY(update::parse_manifest(manifest, platform));
      if (update::compare_versions(release.semver, current.value()) <= 0) {
        return Json(nullptr);
      }
      // Offering what cannot be installed would fail on every start (a read-only installation,
      // e.g. by a system package, is updated by its package manager).
      auto target = target_of(executable);
      auto replaceable =
          target ? update::check_replaceable(target.value()) : ErrorOr<void>(fail(target.error()));
      if (!replaceable) {
        std::cerr << "Version " << release.version
                  << " is available, but this installation cannot update itself: "
                  << replaceable.error() << std::endl;
        return Json(nullptr);
      }
      auto pending = std::make_shared<PendingUpdate>();
      pending->release = std::move(release);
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

  // The release goes to a new file beside the program as it arrives, and its signature is
  // checked over that file: memory does not grow with the release, and what is checked is what
  // an installation puts in place.
  static ErrorOr<void> download(PluginHost& app, PendingUpdate& pending, const Channel& events,
                                const std::optional<std::filesystem::path>& executable) {
    auto settings = app.config().plugins.find("updater");
    if (settings == app.config().plugins.end() || !settings->second.contains("pubkey") ||
        !settings->second["pubkey"].is_string()) {
      return fail("the updater has no public key configured");
    }
    auto key_text = minisign::decode_base64_text(settings->second["pubkey"].get<std::string>());
    if (!key_text) return fail("the updater's public key is not Base64");
    auto key = minisign::parse_public_key(key_text.value());
    if (!key) return fail("the updater's public key: " + key.error());
    auto file = TRY(update::begin_executable(TRY(target_of(executable))));

    Receiver receiver{
        .on_start =
            [&](std::optional<std::uint64_t> length) {
              events.send({{"event", "Started"},
                           {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
            },
        .on_piece = [&](std::span<const std::uint8_t> piece) -> ErrorOr<void> {
          TRY(update::write_executable(file, piece));
          events.send({{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
          return {};
        },
    };
    auto status = fetch(pending.release.url, "application/octet-stream", receiver);
    if (!status) return fail("Download failed: " + status.error());
    if (status.value() < 200 || status.value() >= 300) {
      return fail("Download request failed with status: " + std::to_string(status.value()));
    }
    events.send({{"event", "Finished"}});
    if (auto verified =
            minisign::verify_file(key.value(), pending.release.signature, file.temporary());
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
    pending.verified.emplace(std::move(file));
    return {};
  }

  static ErrorOr<void> install(PendingUpdate& pending) {
    std::lock_guard lock(pending.mutex);
    if (!pending.verified) return fail("the update has not been downloaded");
    auto installed = update::commit_executable(*pending.verified);
    pending.verified.reset();  // put in place, or gone with its failure
    return installed;
  }

  UpdaterOptions options_;
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin(UpdaterOptions options) {
  return std::make_unique<UpdaterPlugin>(std::move(options));
}

}  // namespace shell
