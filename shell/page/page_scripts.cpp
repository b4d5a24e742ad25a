#include "shell/page/page_scripts.hpp"

namespace shell::page_scripts {

std::string with_options(std::string_view script, const Json& options) {
  constexpr std::string_view kName = "__VELMORA_PAGE_OPTIONS__";
  std::string text(script);
  auto at = text.rfind(kName);
  if (at == std::string::npos) return text;
  // JSON is a JavaScript expression; texts that are not UTF-8 cannot break out of their quotes.
  text.replace(at, kName.size(), options.dump(-1, ' ', false, Json::error_handler_t::replace));
  return text;
}

}  // namespace shell::page_scripts
