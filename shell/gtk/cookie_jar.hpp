// The page's cookies: loaded from the per-user cookie store at start, replaced by what the page's
// bridge sends, and stored again without its session cookies.
#pragma once

#include <filesystem>
#include <string>

#include "shell/base/json.hpp"
#include "shell/base/ordered_writer.hpp"

namespace shell {

class CookieJar {
 public:
  // Stores go through `writer`, in order and off the main loop.
  CookieJar(std::filesystem::path file, OrderedWriter& writer);

  // The jar as the bridge script's seed: {name: {value, expires}}.
  std::string page_json() const;
  // Takes the page's whole jar (JSON text) and stores its lasting cookies. A text that is not a
  // JSON object changes nothing.
  void replace(const std::string& jar_json);
  void replace_parsed(const Json& jar);

 private:
  std::filesystem::path file_;
  OrderedWriter& writer_;
  Json cookies_;
};

}  // namespace shell
