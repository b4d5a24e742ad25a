// What the running instance does with a second start's arguments: hand them to the deep-link
// plugin and print one line. No window changes state.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/plugins/single_instance.hpp"

namespace shell {
class LineOutput;
}  // namespace shell

namespace velmora {

// ["arg", ...]: each argument quoted with \\, \", \t, \r, \n, \0 and \u{hex} escapes; an absolute
// URL is cut before its first "?" or "#", so no token of a link reaches the console.
std::string second_instance_argument_list(const std::vector<std::string>& arguments);

// "A new app instance was opened with <list> and the deep link event was already triggered\n"
std::string second_instance_line(const std::vector<std::string>& arguments);

// Forwards to the deep-link plugin (when registered), then writes the line to `output`, which
// never blocks (a full pipe holds the line back, a missing or closed output drops it). Never
// fails.
void report_second_instance(shell::PluginHost& app, const std::vector<std::string>& arguments,
                            shell::LineOutput& output);

// The single-instance plugin's callback: report_second_instance on the process's standard output,
// through a queue of the callback's own. The working folder is received and dropped.
shell::SecondInstanceCallback second_instance_reporter();

}  // namespace velmora
