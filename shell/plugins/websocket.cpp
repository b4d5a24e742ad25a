#include "shell/plugins/websocket.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "shell/app/channel.hpp"
#include "shell/app/command_table.hpp"
#include "shell/ipc/ipc_arguments.hpp"
#include "shell/net/websocket_client.hpp"
#include "shell/platform/network_events.hpp"

namespace shell {

namespace {

ErrorOr<ws::Headers> read_headers(const Json& config) {
  ws::Headers headers;
  if (config.is_null()) return headers;
  if (!config.is_object())
    return fail(invalid_args_text("config", "connect", "expected an object"));
  auto it = config.find("headers");
  if (it == config.end() || it->is_null()) return headers;
  if (!it->is_array()) {
    return fail(
        invalid_args_text("config", "connect", "headers must be a list of [name, value] pairs"));
  }
  for (const auto& pair : *it) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return fail(
          invalid_args_text("config", "connect", "headers must be a list of [name, value] pairs"));
    }
    headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  TRY(ws::check_headers(headers));
  return headers;
}

struct Connection {
  std::shared_ptr<ws::Client> client;
};

class WebsocketPlugin final : public TablePlugin {
 public:
  explicit WebsocketPlugin(ws::Limits limits)
      : TablePlugin(
            "websocket",
            {
                command("connect", Run::kInOrder,
                        [this](PluginHost& host, CommandInvocation& call) {
                          return connect(host, call);
                        }),
                command("send", Run::kInOrder,
                        [this](PluginHost&, CommandInvocation& call) { return send(call); }),
            }),
        limits_(limits) {}

  ErrorOr<InitOutcome> initialize(PluginHost& app) override {
    // After a network change or a sleep an open connection may be dead without a word from the
    // socket: each is asked for a sign of life at once instead of after its quiet time. An
    // attempt still in its handshake may be waiting on the network that went, or one the sleep
    // cut, for the rest of its time limit: each is ended now, and the page, which hears its
    // failure and the change, tries again at once. The page hears the change also because after
    // a long sleep its session may have lapsed meanwhile.
    network_events_ = platform::watch_network_events([this, &app] {
      for (auto& [id, connection] : connections_) connection.client->probe();
      // Each ended attempt leaves `connecting_` as it answers.
      std::vector<std::shared_ptr<ws::Client>> attempts;
      for (auto& [raw, client] : connecting_) attempts.push_back(client);
      for (auto& client : attempts) client->give_up_connecting();
      app.emit_event(kNetworkChangedEvent, nullptr);
    });
    return InitOutcome{};
  }

  ~WebsocketPlugin() override {
    for (auto& [id, connection] : connections_) connection.client->abort();
    for (auto& [raw, client] : connecting_) client->abort();
    for (auto& [id, client] : closing_) client->abort();
  }

  // The page's connections end with it: each open one says goodbye with a Close ("going away")
  // and is dropped once that is written; one still in its handshake is dropped at once. Their
  // channels are the old page's and deliver nothing more.
  void page_ended(PluginHost&) override {
    for (auto& [raw, client] : connecting_) client->abort();
    connecting_.clear();
    auto bye =
        ws::from_json({{"type", "Close"}, {"data", {{"code", 1001}, {"reason", "Page closed"}}}});
    for (auto& [id, connection] : connections_) {
      closing_[id] = connection.client;
      connection.client->send(bye.value(), [this, id = id](ErrorOr<void>) {
        auto it = closing_.find(id);
        if (it == closing_.end()) return;
        auto client = std::move(it->second);
        closing_.erase(it);
        client->abort();
      });
    }
    connections_.clear();
  }

 private:
  // Both answer once the connection has answered: its handshake, or its frame written.
  ErrorOr<void> connect(PluginHost& host, CommandInvocation& call) {
    auto url_text = TRY(text_argument(call, "url", "expected a text"));
    auto channel = Channel::from_argument(host, json_argument(call, "onMessage"));
    if (!channel) return fail(invalid_args_text("onMessage", "connect", "expected a channel"));
    auto url = TRY(ws::parse_url(url_text));
    auto headers = TRY(read_headers(json_argument(call, "config")));

    // The id is known once the handshake succeeded; the events need it to end the connection.
    auto id = std::make_shared<std::uint32_t>(0);
    auto deliver = [channel = *channel](Json message) { channel.send(std::move(message)); };
    ws::ClientEvents events;
    events.on_message = [deliver](const ws::Message& m) { deliver(ws::to_json(m)); };
    events.on_failure = [deliver](const std::string& text) { deliver(text); };
    events.on_end = [this, id] {
      connections_.erase(*id);
      closing_.erase(*id);
    };

    ReplyRoute reply = call.reply;
    auto client = std::make_shared<std::shared_ptr<ws::Client>>();
    auto opened = [this, reply, id, client](ErrorOr<void> result) {
      auto held = *client;
      connecting_.erase(held.get());
      if (!result) {
        reply.deliver(CommandReply::failure(result.error()));
        return;
      }
      *id = next_id_++;
      connections_[*id] = Connection{held};
      reply.deliver(CommandReply::success(*id));
    };
    *client = ws::Client::connect(url, headers, limits_, std::move(events), std::move(opened));
    if (*client) connecting_[client->get()] = *client;
    client.reset();
    return {};
  }

  ErrorOr<void> send(CommandInvocation& call) {
    auto id = TRY(index_argument(call, "id", "expected a connection id"));
    auto message = TRY(ws::from_json(json_argument(call, "message")));
    auto it = connections_.find(static_cast<std::uint32_t>(id));
    if (it == connections_.end()) return fail("Connection not found");
    ReplyRoute reply = call.reply;
    it->second.client->send(message,
                            [reply](ErrorOr<void> sent) { answer(reply, std::move(sent)); });
    return {};
  }

  ws::Limits limits_;
  std::map<std::uint32_t, Connection> connections_;                // main thread only
  std::map<ws::Client*, std::shared_ptr<ws::Client>> connecting_;  // still in the handshake
  std::map<std::uint32_t, std::shared_ptr<ws::Client>> closing_;   // of an ended page
  std::uint32_t next_id_ = 1;
  std::unique_ptr<platform::NetworkEvents> network_events_;  // ends first: it reads the maps
};

}  // namespace

std::unique_ptr<Plugin> make_websocket_plugin(ws::Limits limits) {
  return std::make_unique<WebsocketPlugin>(limits);
}

}  // namespace shell
