// libFuzzer target: one IPC call per input, through the command handler. Checks that every
// recognised call is answered exactly once, that nothing crashes, and that a name the rule
// accepts never leads outside its folder.
//
// Input: a selector byte, then either a JSON payload or up to three NUL-separated raw fields
// that become the command's text arguments. Paths and URLs are confined before the call, so
// the run touches nothing outside its own sandbox folder and no network beyond loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app/app.hpp"
#include "src/lib/commands/local_files.hpp"
#include "src/lib/commands/relative_name.hpp"
#include "src/lib/commands/text_encoding.hpp"
#include "src/lib/discord_rpc.hpp"
#include "src/lib/dispatch.hpp"

namespace {

namespace fs = std::filesystem;
using shell::Json;

const char* const kCommands[] = {
    "read_json",          "write_json",           "get_appdata_dir",       "read_local_file",
    "delete_files_async", "update_rich_presence", "download_file_from_url"};

std::vector<std::string> keys_of(std::string_view command) {
  if (command == "read_json") return {"filename"};
  if (command == "write_json") return {"filename", "data"};
  if (command == "read_local_file") return {"path"};
  if (command == "delete_files_async") return {"paths"};
  if (command == "update_rich_presence") return {"details", "stateText", "largeImage"};
  if (command == "download_file_from_url") return {"relativePath", "filename", "url"};
  return {};
}

// A loopback port nothing listens on: bound, then released.
int closed_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

struct Harness {
  fs::path sandbox;
  int closed_port = 1;
  std::unique_ptr<shell::App> app;
};

Harness& harness() {
  static Harness* instance = [] {
    auto* h = new Harness;
    // scripts/fuzz.sh names a scratch folder it removes afterwards.
    std::string pattern = (fs::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
    const char* given = std::getenv("VELMORA_FUZZ_SANDBOX");
    if (!given && !::mkdtemp(pattern.data())) std::abort();
    h->sandbox = given ? given : pattern.c_str();
    h->closed_port = closed_loopback_port();
    fs::create_directories(h->sandbox / "data");
    // Relative paths of the local-file commands resolve inside the sandbox.
    if (::chdir(h->sandbox.c_str()) != 0) std::abort();
    ::setenv("XDG_DATA_HOME", (h->sandbox / "data").c_str(), 1);
    for (const char* proxy :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
      ::unsetenv(proxy);
    }
    auto builder = shell::new_app_builder();
    shell::manage_state(builder, std::make_shared<velmora::DiscordRPC>());
    shell::set_command_handler(builder, &velmora::dispatch_command);
    shell::CompiledContext context;
    context.configuration.identifier = "net.velmora.papp";
    h->app =
        std::make_unique<shell::App>(std::move(builder), std::move(context), shell::LaunchInfo{});
    return h;
  }();
  return *instance;
}

// A page-given path put under the data folder, without "..": whatever the command does with it,
// nothing outside the sandbox is at stake.
std::string confine_path(const std::string& path) {
  std::string confined;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(start, i - start);
      if (!part.empty() && part != "..") confined += (confined.empty() ? "" : "/") + part;
      start = i + 1;
    }
  }
  return (harness().sandbox / "data" / "net.velmora.papp" /
          (confined.empty() ? "missing" : confined))
      .string();
}

void confine(std::string_view command, Json& payload) {
  if (!payload.is_object()) return;
  if (command == "read_local_file" && payload.contains("path") && payload["path"].is_string()) {
    payload["path"] = confine_path(payload["path"].get<std::string>());
  }
  if (command == "delete_files_async" && payload.contains("paths") && payload["paths"].is_array()) {
    for (auto& item : payload["paths"]) {
      if (item.is_string()) item = confine_path(item.get<std::string>());
    }
  }
  if (command == "download_file_from_url" && payload.contains("url") &&
      payload["url"].is_string()) {
    // Text without a colon cannot name a host and stays a builder error; anything else goes to
    // a loopback port nobody listens on.
    if (payload["url"].get<std::string>().find(':') != std::string::npos) {
      payload["url"] = "http://127.0.0.1:" + std::to_string(harness().closed_port) + "/x";
    }
  }
}

// The local-file commands' promise: a path they accept resolves inside the data folder. Checked
// on the raw text (resolving only reads the disk).
void check_confinement(const std::string& path) {
  const fs::path folder = harness().sandbox / "data" / "net.velmora.papp";
  auto confined = velmora::confine_to_data_folder(folder, path);
  if (!confined) return;
  auto inside = confined.value().lexically_relative(fs::weakly_canonical(folder));
  if (inside.empty() || *inside.begin() == "..") {
    std::fprintf(stderr, "path %s escapes to %s\n", path.c_str(), confined.value().c_str());
    std::abort();
  }
}

// The rule's promise: an accepted name, joined onto a folder, stays inside that folder.
void check_name_rule(const Json& payload) {
  if (!payload.is_object()) return;
  for (const char* key : {"path", "filename"}) {
    auto it = payload.find(key);
    if (it != payload.end() && it->is_string()) check_confinement(it->get<std::string>());
  }
  for (const char* key : {"filename", "relativePath"}) {
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_string()) continue;
    const std::string name = it->get<std::string>();
    if (!velmora::check_relative_name(name)) continue;
    const fs::path base = "/base/folder";
    auto joined = velmora::join_relative_name(base, name).lexically_normal();
    auto inside = joined.lexically_relative(base);
    if (inside.empty() || *inside.begin() == "..") {
      std::fprintf(stderr, "name %s escapes to %s\n", name.c_str(), joined.c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Harness& h = harness();
  const std::uint8_t selector = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string command = kCommands[selector % 7];
  if (selector >= 224 && !rest.empty()) {
    // A near miss of a real name: one byte changed.
    command[rest[0] % command.size()] = rest[0];
  }

  shell::ArgumentPayload payload;
  if ((selector & 0x18) == 0x18) {
    payload = std::vector<std::uint8_t>(rest.begin(), rest.end());
  } else if (Json parsed = Json::parse(rest, nullptr, false); !parsed.is_discarded()) {
    payload = std::move(parsed);
  } else {
    Json object = Json::object();
    std::size_t start = 0;
    for (const auto& key : keys_of(command)) {
      std::size_t end = std::min(rest.find('\0', start), rest.size());
      std::string field = velmora::to_utf8_lossy(rest.substr(start, end - start));
      object[key] = key == "paths" ? Json::array({field}) : Json(field);
      start = std::min(end + 1, rest.size());
    }
    payload = std::move(object);
  }
  if (auto* json = std::get_if<Json>(&payload)) {
    check_name_rule(*json);
    confine(command, *json);
  }

  std::mutex mutex;
  std::condition_variable answered;
  int replies = 0;
  auto route = shell::ReplyRoute([&](shell::CommandReply reply) {
    // Every reply must be something the page can take: JSON that serialises.
    (void)reply.value.dump();
    std::lock_guard lock(mutex);
    ++replies;
    answered.notify_all();
  });
  const bool handled = velmora::dispatch_command(
      {command, std::move(payload), {h.app.get(), "main", "main"}, route, {}});
  const bool known = velmora::is_native_command(command);
  if (handled != known) std::abort();
  std::unique_lock lock(mutex);
  if (!known) {
    if (replies != 0) std::abort();  // the shell answers those
    return 0;
  }
  if (!answered.wait_for(lock, std::chrono::seconds(60), [&] { return replies > 0; })) {
    std::fprintf(stderr, "%s was not answered\n", command.c_str());
    std::abort();
  }
  if (replies != 1 || !route.spent()) std::abort();
  return 0;
}
