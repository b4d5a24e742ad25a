/*
 * Checks the page's names by their text alone and joins accepted ones onto a folder; both go
 * through one component walker that splits on "/" and "\".
 */
#include "src/lib/commands/relative_name.hpp"

#include <string>

namespace velmora {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

template <typename Visit>
void for_each_component(std::string_view name, Visit visit) {
  std::size_t start = 0;
  // The bound includes name.size(), so the last component is visited too; "a//b/" visits "a", "",
  // "b" and "".
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || is_separator(name[i])) {
      visit(name.substr(start, i - start));
      start = i + 1;
    }
  }
}

}  // namespace

shell::ErrorOr<void> check_relative_name(std::string_view name) {
  bool rejected = name.find('\0') != std::string_view::npos;
  // A leading separator covers a root as well as the UNC ("\\server") and device ("\\?\",
  // "\\.\") prefixes.
  if (!name.empty() && is_separator(name[0])) rejected = true;
  // A drive prefix such as "C:" is refused even without a separator after it.
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') rejected = true;
  for_each_component(name, [&](std::string_view part) {
    if (part == "..") rejected = true;
  });
  if (rejected) return shell::fail("Недопустимое имя: " + std::string(name));
  return {};
}

std::filesystem::path join_relative_name(const std::filesystem::path& folder,
                                         std::string_view name) {
  std::filesystem::path joined = folder;
  for_each_component(name, [&](std::string_view part) {
    if (!part.empty() && part != ".") joined /= std::string(part);
  });
  // The empty element keeps the trailing separator, so "x/" gives folder/x/.
  if (!name.empty() && is_separator(name.back())) joined /= "";
  return joined;
}

}  // namespace velmora
