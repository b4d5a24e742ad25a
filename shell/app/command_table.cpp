/*
 * Finds a command entry by linear scan and runs it according to its Run mode. A kNow handler is
 * answered at once, a kInOrder handler is answered here only when it fails to start, and a kOnPool
 * handler is moved into a task on the runtime.
 */
#include "shell/app/command_table.hpp"

#include <string>

#include "shell/app/tasks.hpp"

namespace shell {

const Command* find_command(const CommandTable& table, std::string_view name) {
  for (const auto& entry : table) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

bool serve_command(const CommandTable& table, PluginHost& host, CommandInvocation& call) {
  const Command* entry = find_command(table, call.command);
  if (!entry) return false;
  switch (entry->run) {
    case Run::kNow:
      call.reply.deliver(entry->handler(host, call));
      break;
    case Run::kInOrder:
      // A kInOrder handler that started answers later by itself, so delivering its success here
      // would answer the call twice.
      if (auto started = entry->handler(host, call); !started.ok)
        call.reply.deliver(std::move(started));
      break;
    case Run::kOnPool:
      call.webview.host = &host;  // the task runs on this application's runtime
      spawn_command_task(
          std::move(call), std::string(entry->name),
          [&host, entry](CommandInvocation& task_call) { return entry->handler(host, task_call); });
      break;
  }
  return true;
}

}  // namespace shell
