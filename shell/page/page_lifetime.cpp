/*
 * Runs the page's ending hooks in their fixed order.
 */
#include "shell/page/page_lifetime.hpp"

#include <utility>

namespace shell {

void PageLifetime::on_end(Ending ending, std::function<void()> hook) {
  hooks_[static_cast<std::size_t>(ending)] = std::move(hook);
}

void PageLifetime::committed(std::string_view uri) {
  top_.committed(uri);
  // Only a commit that leaves our page in the frame ends the one shown.
  if (top_.ours()) end();
}

void PageLifetime::process_ended() {
  top_.ended();
  end();
}

void PageLifetime::end() {
  run(Ending::kReplies);
  run(Ending::kByteResults);
  // Between the hooks: the first two see the old generation, the last two the new.
  ++generation_;
  run(Ending::kListeners);
  run(Ending::kPluginShares);
}

void PageLifetime::run(Ending ending) {
  if (auto& hook = hooks_[static_cast<std::size_t>(ending)]) hook();
}

}  // namespace shell
