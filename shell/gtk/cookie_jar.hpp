// The page's cookies: loaded from the per-user cookie store at start, replaced by what the page's
// bridge sends, and stored again without its session cookies.
#pragma once

#include <filesystem>
#include <string>

#include "shell/json.hpp"

namespace shell {

class CookieJar {
 public:
  explicit CookieJar(std::filesystem::path file);

  // The jar as the bridge script's seed: {name: {value, expires}}.
  std::string page_json() const;
  // Takes the page's whole jar (JSON text) and stores its lasting cookies.
  void replace(const std::string& jar_json);

 private:
  std::filesystem::path file_;
  Json cookies_;
};

}  // namespace shell
