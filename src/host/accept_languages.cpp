#include "host/accept_languages.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace velunor::host {
namespace {

bool is_letter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool is_alphanumeric(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// A language subtag of two to eight letters, then subtags of one to eight
// letters or digits, joined by hyphens.
bool is_language_tag(std::string_view tag) {
  bool first = true;
  while (true) {
    const std::size_t end = std::min(tag.find('-'), tag.size());
    const std::string_view subtag = tag.substr(0, end);
    const bool fits = first ? subtag.size() >= 2 && subtag.size() <= 8 &&
                                  std::all_of(subtag.begin(), subtag.end(), is_letter)
                            : !subtag.empty() && subtag.size() <= 8 &&
                                  std::all_of(subtag.begin(), subtag.end(), is_alphanumeric);
    if (!fits) return false;
    if (end == tag.size()) return true;
    tag.remove_prefix(end + 1);
    first = false;
  }
}

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

}  // namespace

std::string accept_languages(std::span<const std::string> system_languages) {
  std::string header = "nl-NL,nl;q=0.9";
  std::vector<std::string> named = {"nl-nl", "nl"};
  int tenths = 8;
  for (const std::string& language : system_languages) {
    if (!is_language_tag(language)) continue;
    std::string key = lower(language);
    if (std::find(named.begin(), named.end(), key) != named.end()) continue;
    named.push_back(std::move(key));
    header += "," + language + ";q=0." + std::to_string(tenths);
    tenths = std::max(tenths - 1, 1);
  }
  return header;
}

}  // namespace velunor::host
