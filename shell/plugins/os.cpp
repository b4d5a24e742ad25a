/*
 * Implements the "os" plugin from facts gathered once, when the plugin is constructed: the kernel
 * release from uname, a locale tag from the environment, and fixed values for the rest. Each fact
 * becomes a command that answers its stored value, while hostname is read on every call. The page
 * script defines a frozen, non-writable platform_info_global object from the same facts.
 */
#include "shell/plugins/os.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "shell/app/command_table.hpp"
#include "shell/base/json.hpp"
#include "shell/plugins/target.hpp"

namespace shell {

namespace {

// What the page learns about the system, read once when the program starts.
struct OsFacts {
  std::string eol = "\n";
  std::string os_type = "linux";
  std::string platform = "linux";
  std::string family = "unix";
  std::string version;
  std::string arch = kTargetArch;  // the build's, which a 32-bit build on a 64-bit kernel keeps
  std::string exe_extension;
  std::string locale;
};

OsFacts read_os_facts() {
  OsFacts facts;
  utsname names{};
  // If uname fails, the version stays empty.
  if (uname(&names) == 0) {
    facts.version = names.release;
  }
  // The first variable that is set and non-empty decides; "C" or "POSIX" there leaves the locale
  // empty instead of trying the next variable.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      std::string text = value;
      text = text.substr(0, text.find_first_of(".@"));  // "ru_RU.UTF-8" -> "ru-RU"
      for (char& c : text) c = c == '_' ? '-' : c;
      if (text != "C" && text != "POSIX") facts.locale = text;
      break;
    }
  }
  return facts;
}

// A command that answers one of the facts.
Command fact(std::string_view name, Json value) {
  return command(name, Run::kNow,
                 [value = std::move(value)](PluginHost&, CommandInvocation&) -> ErrorOr<Json> {
                   // The value is captured when the table is built, so later changes in the
                   // environment are not seen.
                   return value;
                 });
}

CommandTable commands_of(const OsFacts& facts) {
  // An empty locale is answered as null.
  return {
      fact("platform", facts.platform),
      fact("os_type", facts.os_type),
      fact("family", facts.family),
      fact("version", facts.version),
      fact("arch", facts.arch),
      fact("exe_extension", facts.exe_extension),
      fact("locale", facts.locale.empty() ? Json() : Json(facts.locale)),
      command("hostname", Run::kNow,
              [](PluginHost&, CommandInvocation&) -> ErrorOr<Json> {
                char host[256] = {};
                // Passing sizeof host - 1 keeps a final zero in the zeroed buffer even when a long
                // name is cut short; on failure the answer is null.
                return gethostname(host, sizeof host - 1) == 0 ? Json(std::string(host)) : Json();
              }),
  };
}

class OsPlugin final : public TablePlugin {
 public:
  OsPlugin() : OsPlugin(read_os_facts()) {}
  explicit OsPlugin(OsFacts facts)
      : TablePlugin("os", commands_of(facts)), facts_(std::move(facts)) {}

  std::vector<std::string> page_scripts() const override {
    Json info = {{"eol", facts_.eol},
                 {"os_type", facts_.os_type},
                 {"platform", facts_.platform},
                 {"family", facts_.family},
                 {"version", facts_.version},
                 {"arch", facts_.arch},
                 {"exe_extension", facts_.exe_extension}};
    // dump with ensure_ascii escapes non-ASCII characters, and the replace handler substitutes
    // invalid UTF-8 instead of throwing while the script is built.
    return {"Object.defineProperty(window, 'platform_info_global', { value: Object.freeze(" +
            info.dump(-1, ' ', true, Json::error_handler_t::replace) +
            "), enumerable: true, configurable: false, writable: false });"};
  }

 private:
  OsFacts facts_;
};

}  // namespace

std::unique_ptr<Plugin> make_os_plugin() { return std::make_unique<OsPlugin>(); }

}  // namespace shell
