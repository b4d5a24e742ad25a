#include "shell/plugins/opener.hpp"

namespace shell {

namespace {
class OpenerPlugin final : public Plugin {
 public:
  explicit OpenerPlugin(bool open_links_on_click) : open_links_on_click_(open_links_on_click) {}
  std::string_view name() const override { return "opener"; }
  bool handle(App&, PluginCall&) override { return false; }

 private:
  bool open_links_on_click_;
};
}  // namespace

std::unique_ptr<Plugin> make_opener_plugin(bool open_links_on_click) {
  return std::make_unique<OpenerPlugin>(open_links_on_click);
}

}  // namespace shell
