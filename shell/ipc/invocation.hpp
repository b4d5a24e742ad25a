// One IPC call as the shell hands it to the command handler or a plugin, and its one reply.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "shell/access/acl.hpp"
#include "shell/base/json.hpp"

namespace shell {

class PluginHost;

struct CommandReply {
  bool ok = true;
  Json value;                       // success value, or the failure value (a JSON string)
  std::vector<std::uint8_t> bytes;  // set with `binary`: delivered to the page as a Uint8Array
  bool binary = false;

  static CommandReply success(Json value) { return {true, std::move(value), {}, false}; }
  static CommandReply failure(std::string text) {
    return {false, Json(std::move(text)), {}, false};
  }
  static CommandReply of_bytes(std::vector<std::uint8_t> data) {
    return {true, Json(), std::move(data), true};
  }
};

// The route back to the page's promise. Copies share one route; the first reply wins and later
// ones are dropped. It may be used from any thread: the sink marshals to the main loop.
class ReplyRoute {
 public:
  using Sink = std::function<void(CommandReply)>;
  ReplyRoute() = default;
  explicit ReplyRoute(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  // Returns false when the route was already spent (or was never connected).
  bool deliver(CommandReply reply) const {
    if (!state_ || state_->spent.exchange(true)) return false;
    state_->sink(std::move(reply));
    return true;
  }
  bool spent() const { return !state_ || state_->spent.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> spent{false};
  };
  std::shared_ptr<State> state_;
};

using ArgumentPayload = std::variant<Json, std::vector<std::uint8_t>>;

// The calling web view: its window label and the application it belongs to.
struct WebviewRef {
  PluginHost* host = nullptr;
  std::string window_label;
  std::string webview_label;
};

// One call from the page. A plugin gets it with `command` the part after "|" of its key and
// `scope` the admitted grant's scope entries; a native command's scope is empty.
struct CommandInvocation {
  std::string command;
  ArgumentPayload payload = Json::object();
  WebviewRef webview;
  ReplyRoute reply;
  ResolvedScope scope;
};

using CommandHandler = std::function<bool(CommandInvocation)>;

}  // namespace shell
