// What the web view's top frame holds, as its committed loads tell. Plain state, no GTK.
#pragma once

#include <string_view>

#include "shell/page/page_origin.hpp"

namespace shell {

class TopPage {
 public:
  // A load committed in the top frame: from now on its document is the one shown.
  void committed(std::string_view uri) { ours_ = is_own_page(uri); }
  // The web process holding the document ended: the frame holds nothing until the next commit.
  void ended() { ours_ = false; }
  // Replies and deliveries go to the top frame only while it holds our page; before the first
  // commit it holds nothing.
  bool ours() const { return ours_; }

 private:
  bool ours_ = false;
};

}  // namespace shell
