#include "host/download_name.h"

#include "common/unicode.h"

namespace velunor::host {
namespace {

// Longer "extensions" are more likely words after a dot than a file type.
constexpr std::size_t kLongestExtension = 16;

struct NameParts {
  std::string_view stem;
  std::string_view extension;  // with its dot, or empty
};

// The extension is kept whole when the stem can give way for it.
NameParts split(std::string_view name, std::size_t max_bytes) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  const std::string_view extension = name.substr(dot);
  if (extension.size() > kLongestExtension || extension.size() >= max_bytes) return {name, {}};
  return {name.substr(0, dot), extension};
}

// `stem` cut to leave room for `tail`, then `tail`.
std::string fitted(std::string_view stem, std::string_view tail, std::size_t max_bytes) {
  const std::size_t room = max_bytes > tail.size() ? max_bytes - tail.size() : 0;
  std::string out(unicode::utf8_prefix(stem, room));
  out += tail;
  return out;
}

}  // namespace

std::string download_file_name(std::string_view suggested, std::size_t max_bytes) {
  const auto slash = suggested.rfind('/');
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  const std::string clean = unicode::without_controls(suggested);
  // No hidden files, and never "." or "..".
  const auto first = clean.find_first_not_of(". ");
  if (first == std::string::npos || max_bytes == 0) return "download";
  const std::string_view name = std::string_view(clean).substr(first);
  if (name.size() <= max_bytes) return std::string(name);
  const NameParts parts = split(name, max_bytes);
  return fitted(parts.stem, parts.extension, max_bytes);
}

std::string first_free_name(const std::string& name, std::size_t max_bytes,
                            const std::function<bool(const std::string&)>& taken) {
  if (!taken(name)) return name;
  const NameParts parts = split(name, max_bytes);
  for (int n = 1;; ++n) {
    const std::string tail = " (" + std::to_string(n) + ")" + std::string(parts.extension);
    std::string candidate = fitted(parts.stem, tail, max_bytes);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace velunor::host
