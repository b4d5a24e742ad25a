// The life of the page shown in the main window: which page it is (its generation), whether the
// top frame holds ours, and what ends with it, in one stated order. The backend tells it what the
// web view saw; the application and the plugins ask it. Plain state, no GTK; main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "shell/page/top_page.hpp"

namespace shell {

class PageLifetime {
 public:
  // What ends with a page, in the order it ends. Replies still out for it settle nothing, and its
  // byte results go, before the generation moves on; then, in the new generation, its event
  // listeners and last what the plugins keep for it (its sockets, its channels).
  enum class Ending : std::size_t { kReplies, kByteResults, kListeners, kPluginShares };

  // The one thing that ends at `ending`; an empty hook leaves the place empty.
  void on_end(Ending ending, std::function<void()> hook);

  // A load committed in the top frame. When it holds a page of ours, the page shown so far ends.
  void committed(std::string_view uri);
  // The web process holding the page ended: the frame holds nothing and the page ends.
  void process_ended();
  // The page shown so far ends: the hooks run in their order, and the generation moves on.
  void end();

  // Whether the top frame holds our page: replies and deliveries go to it only then.
  bool ours() const { return top_.ours(); }
  // Counts the pages ended so far; a callback id means something only within one.
  std::uint64_t generation() const { return generation_; }

 private:
  void run(Ending ending);

  TopPage top_;
  std::uint64_t generation_ = 0;
  std::array<std::function<void()>, 4> hooks_;
};

}  // namespace shell
