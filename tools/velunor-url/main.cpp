// velunor-url: reads JSON lines on standard input and writes one JSON line
// per input line, so tests and people debugging an address can see exactly
// how this system reads a URL.
//
//   velunor-url parse    {"input": "...", "base": "..." | null}
//   velunor-url pattern  {"pattern": "...", "baseURL": "..." (optional), "input": "..."}

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "url/url.h"
#include "url/url_pattern.h"

namespace {

using nlohmann::json;

constexpr std::string_view kUsage = "usage: velunor-url parse|pattern < json-lines\n";

json error_line(std::string_view text) {
  return json{{"error", text}};
}

// Reads a required string member; nullopt when missing or not a string.
std::optional<std::string> string_member(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

json components(const velunor::url::Url& url) {
  return json{
      {"href", url.href()},         {"origin", url.origin()},     {"protocol", url.protocol()},
      {"username", url.username()}, {"password", url.password()}, {"host", url.host()},
      {"hostname", url.hostname()}, {"port", url.port()},         {"pathname", url.pathname()},
      {"search", url.search()},     {"hash", url.hash()}};
}

json handle_parse(const json& request) {
  const auto input = string_member(request, "input");
  if (!input) return error_line("\"input\" must be a string");
  std::optional<velunor::url::Url> base;
  const auto base_it = request.find("base");
  if (base_it != request.end() && !base_it->is_null()) {
    if (!base_it->is_string()) return error_line("\"base\" must be a string or null");
    base = velunor::url::parse(base_it->get<std::string>());
    if (!base) return json{{"failure", true}};
  }
  const auto url = velunor::url::parse(*input, base ? &*base : nullptr);
  if (!url) return json{{"failure", true}};
  return components(*url);
}

json handle_pattern(const json& request) {
  const auto pattern_text = string_member(request, "pattern");
  const auto input = string_member(request, "input");
  if (!pattern_text || !input) return error_line("\"pattern\" and \"input\" must be strings");
  std::optional<std::string> base_url;
  if (request.contains("baseURL")) {
    base_url = string_member(request, "baseURL");
    if (!base_url) return error_line("\"baseURL\" must be a string");
  }
  auto pattern = velunor::url::UrlPattern::parse(*pattern_text, base_url);
  if (!pattern) return error_line(pattern.error());
  return json{{"match", pattern->test(*input)}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string_view command = argv[1];
  if (command != "parse" && command != "pattern") {
    std::cerr << kUsage;
    return 2;
  }
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    json reply;
    const json request = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (request.is_discarded() || !request.is_object()) {
      reply = error_line("line is not a JSON object");
    } else {
      reply = command == "parse" ? handle_parse(request) : handle_pattern(request);
    }
    // Invalid UTF-8 in a result is replaced rather than aborting the run.
    std::cout << reply.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
  }
  std::cout.flush();
  return 0;
}
