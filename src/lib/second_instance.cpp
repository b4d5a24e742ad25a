/*
 * Turns a second start's arguments into one console line and carries out the hand-over.
 * append_quoted escapes each argument character by character, using GLib's UTF-8 decoding and
 * Unicode categories. The list builder cuts absolute URLs at their query or fragment.
 * report_second_instance forwards the arguments to the deep-link plugin before writing the line.
 * The reporter callback shares one standard-output writer across all of its copies.
 */
#include "src/lib/second_instance.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "shell/base/line_output.hpp"
#include "shell/ipc/plugin_host.hpp"
#include "shell/launch/deep_link_url.hpp"
#include "shell/plugins/deep_link.hpp"

namespace velmora {

namespace {

bool printable(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_PRIVATE_USE:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
      return false;
    case G_UNICODE_SPACE_SEPARATOR:
      return c == ' ';
    default:
      return true;
  }
}

void append_quoted(std::string& out, const std::string& text) {
  out.push_back('"');
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    // A NUL byte is taken as character 0 with width 1, without decoding. -1 and -2 are GLib's
    // results for invalid and incomplete sequences.
    gunichar c = *at == '\0' ? 0 : g_utf8_get_char_validated(at, end - at);
    std::size_t width = 1;
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // Width stays 1, so only the bad byte is replaced and decoding resumes at the next byte. The
      // bytes a, 0xFF, b print as a, U+FFFD, b.
      c = 0xFFFD;  // an ill-formed byte shows as the replacement character
    } else if (c != 0) {
      width = static_cast<std::size_t>(g_utf8_next_char(at) - at);
    }
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (printable(c)) {
          char utf8[6];
          out.append(utf8, static_cast<std::size_t>(g_unichar_to_utf8(c, utf8)));
        } else {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
          out += escaped;
        }
    }
    at += width;
  }
  out.push_back('"');
}

}  // namespace

std::string second_instance_argument_list(const std::vector<std::string>& arguments) {
  std::string out = "[";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) out += ", ";
    const std::string& argument = arguments[i];
    if (shell::parse_absolute_url(argument)) {
      // Without "?" or "#", find_first_of gives npos and substr keeps the whole argument. A
      // non-URL argument containing "?" is never cut.
      append_quoted(out, argument.substr(0, argument.find_first_of("?#")));
    } else {
      append_quoted(out, argument);
    }
  }
  out += "]";
  return out;
}

std::string second_instance_line(const std::vector<std::string>& arguments) {
  return "A new app instance was opened with " + second_instance_argument_list(arguments) +
         " and the deep link event was already triggered\n";
}

void report_second_instance(shell::PluginHost& app, const std::vector<std::string>& arguments,
                            shell::LineOutput& output) {
  // Runs inside the hand-over on the main loop: nothing may escape from here.
  try {
    // The two steps have separate try blocks, so a throwing forward still lets the line be
    // written.
    shell::forward_deep_link_arguments(app, arguments);
  } catch (...) {
  }
  try {
    output.write(second_instance_line(arguments));
  } catch (...) {
  }
}

shell::SecondInstanceCallback second_instance_reporter() {
  // Main thread only, as the callback; it lives as long as the plugin holding the callback.
  auto output = std::make_shared<shell::LineOutput>(STDOUT_FILENO);
  return [output](shell::PluginHost& app, std::vector<std::string> arguments,
                  std::filesystem::path) { report_second_instance(app, arguments, *output); };
}

}  // namespace velmora
