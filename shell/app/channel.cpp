#include "shell/app/channel.hpp"

#include <charconv>
#include <string>

#include "shell/ipc/plugin_host.hpp"

namespace shell {

Channel::Channel(const PluginHost& app, std::int64_t callback_id)
    : app_(&app),
      callback_id_(callback_id),
      page_(app.page_generation()),
      next_(std::make_shared<std::atomic<std::int64_t>>(0)) {}

std::optional<Channel> Channel::from_argument(const PluginHost& app, const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (!std::string_view(text).starts_with(kChannelPrefix)) return std::nullopt;
  std::int64_t id = 0;
  const char* first = text.data() + kChannelPrefix.size();
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(first, last, id);
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return Channel(app, id);
}

void Channel::send(Json message) const {
  // The index is taken on the calling thread, and messages from one thread reach the main loop
  // in order; the page still reorders, so senders on several threads are safe too.
  auto index = next_->fetch_add(1);
  app_->send_to_callback(callback_id_, {{"message", std::move(message)}, {"id", index}}, page_);
}

}  // namespace shell
