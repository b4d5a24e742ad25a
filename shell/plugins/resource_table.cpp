/*
 * Lets the page close a resource by its numeric id through the host's resource table.
 */
#include "shell/plugins/resource_table.hpp"

#include "shell/app/command_table.hpp"

namespace shell {

namespace {

ErrorOr<void> close(PluginHost& host, CommandInvocation& call) {
  auto rid = TRY(index_argument(call, "rid", ""));
  // A false result from the table means it holds no resource under that id.
  if (!host.resources().close(static_cast<std::uint32_t>(rid)))
    return fail("resource id is invalid");
  return {};
}

}  // namespace

std::unique_ptr<Plugin> make_resources_plugin() {
  return std::make_unique<TablePlugin>("resources",
                                       CommandTable{command("close", Run::kNow, close)});
}

}  // namespace shell
