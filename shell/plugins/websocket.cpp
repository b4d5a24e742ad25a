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

// One connection of the page, from its connect call until its client is closed.
struct Connection {
  enum class Phase {
    Connecting,  // the handshake is under way; the page has no id yet
    Open,        // the page sends through it by its id
    Closing,     // over for the page; its client finishes its last Close
  };
  std::shared_ptr<ws::Client> client;
  Phase phase = Phase::Connecting;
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
      std::vector<std::shared_ptr<ws::Client>> attempts;
      for (auto& [id, connection] : connections_) {
        if (connection.phase == Connection::Phase::Open) connection.client->probe();
        if (connection.phase == Connection::Phase::Connecting)
          attempts.push_back(connection.client);
      }
      // Each ended attempt leaves the table as it answers.
      for (auto& client : attempts) client->give_up_connecting();
      app.emit_event(kNetworkChangedEvent, nullptr);
    });
    return InitOutcome{};
  }

  // The page's connections end with it: each open one says goodbye with a Close ("going away")
  // and is dropped once that is written; one still in its handshake is dropped at once. Their
  // channels are the old page's and deliver nothing more.
  void page_ended(PluginHost&) override {
    const ws::Message bye{ws::Opcode::Close,
                          ws::close_payload(ws::CloseCode::GoingAway, "Page closed")};
    std::vector<std::uint32_t> open;
    std::erase_if(connections_, [&open](const auto& entry) {
      if (entry.second.phase == Connection::Phase::Open) open.push_back(entry.first);
      return entry.second.phase == Connection::Phase::Connecting;
    });
    for (auto id : open) {
      auto& connection = connections_.at(id);
      connection.phase = Connection::Phase::Closing;
      auto client = connection.client;  // a refused send answers, and drops it, at once
      client->send(bye, [this, id](ErrorOr<void>) { drop(id); });
    }
  }

 private:
  // Both answer once the connection has answered: its handshake, or its frame written.
  ErrorOr<void> connect(PluginHost& host, CommandInvocation& call) {
    auto url_text = TRY(text_argument(call, "url", "expected a text"));
    auto channel = Channel::from_argument(host, json_argument(call, "onMessage"));
    if (!channel) return fail(invalid_args_text("onMessage", "connect", "expected a channel"));
    auto url = TRY(ws::parse_url(url_text));
    auto headers = TRY(read_headers(json_argument(call, "config")));

    // The page hears the id once the handshake succeeded.
    const std::uint32_t id = next_id_++;
    auto deliver = [channel = *channel](Json message) { channel.send(std::move(message)); };
    ws::ClientEvents events;
    events.on_message = [deliver](const ws::Message& m) { deliver(ws::to_json(m)); };
    events.on_failure = [deliver](const std::string& text) { deliver(text); };
    events.on_end = [this, id] {
      auto it = connections_.find(id);
      if (it != connections_.end()) it->second.phase = Connection::Phase::Closing;
    };
    events.on_closed = [this, id] { connections_.erase(id); };

    ReplyRoute reply = call.reply;
    auto opened = [this, reply, id](ErrorOr<void> result) {
      auto it = connections_.find(id);
      if (it == connections_.end()) return;
      if (!result) {
        connections_.erase(it);
        reply.deliver(CommandReply::failure(result.error()));
        return;
      }
      it->second.phase = Connection::Phase::Open;
      reply.deliver(CommandReply::success(id));
    };
    connections_[id] = Connection{
        ws::Client::connect(url, headers, limits_, std::move(events), std::move(opened))};
    return {};
  }

  // Lets a connection go at once, from wherever its client's callbacks stand.
  void drop(std::uint32_t id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    auto client = std::move(it->second.client);
    connections_.erase(it);
    client->abort();
  }

  ErrorOr<void> send(CommandInvocation& call) {
    auto id = TRY(index_argument(call, "id", "expected a connection id"));
    auto message = TRY(ws::from_json(json_argument(call, "message")));
    auto it = connections_.find(static_cast<std::uint32_t>(id));
    if (it == connections_.end() || it->second.phase != Connection::Phase::Open)
      return fail("Connection not found");
    ReplyRoute reply = call.reply;
    it->second.client->send(message,
                            [reply](ErrorOr<void> sent) { answer(reply, std::move(sent)); });
    return {};
  }

  ws::Limits limits_;
  // The one owner of every client, by the id the page knows it by; main thread only. Its end
  // drops every connection still in it.
  std::map<std::uint32_t, Connection> connections_;
  std::uint32_t next_id_ = 1;
  std::unique_ptr<platform::NetworkEvents> network_events_;  // ends first: it reads the table
};

}  // namespace

std::unique_ptr<Plugin> make_websocket_plugin(ws::Limits limits) {
  return std::make_unique<WebsocketPlugin>(limits);
}

}  // namespace shell
