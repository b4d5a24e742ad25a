// A page channel: a callback the page registered, passed in IPC arguments as "__CHANNEL__:<id>".
// Messages carry consecutive indices from 0 so the page can hand them over in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "shell/base/json.hpp"

namespace shell {

class PluginHost;

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

class Channel {
 public:
  // Main thread: the channel belongs to the page shown now and goes quiet when it ends.
  Channel(const PluginHost& app, std::int64_t callback_id);

  // The channel named by an argument value, or nothing when it is not a channel reference.
  static std::optional<Channel> from_argument(const PluginHost& app, const Json& value);

  std::int64_t callback_id() const { return callback_id_; }
  // Thread-safe; copies of a channel share its index.
  void send(Json message) const;

 private:
  const PluginHost* app_;
  std::int64_t callback_id_;
  std::uint64_t page_;  // the page generation that registered the callback
  std::shared_ptr<std::atomic<std::int64_t>> next_;
};

}  // namespace shell
