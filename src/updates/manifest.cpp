#include "updates/manifest.h"

#include <nlohmann/json.hpp>

#include "updates/version.h"

namespace velunor::updates {
namespace {

using nlohmann::json;

Result<std::string> text_field(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    return make_error(std::string("the update manifest has no text \"") + key + "\"");
  }
  return found->get<std::string>();
}

std::string optional_text(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

struct PlatformEntry {
  const json* entry = nullptr;
  std::string_view key;
};

// An entry at the top level stands for this build's most specific key.
Result<PlatformEntry> platform_entry(const json& manifest,
                                     std::span<const std::string_view> platform_keys) {
  if (platform_keys.empty()) return make_error("this build has no platform key");
  const auto platforms = manifest.find("platforms");
  if (platforms == manifest.end()) return PlatformEntry{&manifest, platform_keys.front()};
  if (!platforms->is_object()) return make_error("the update manifest's platforms are no object");
  for (std::string_view key : platform_keys) {
    const auto entry = platforms->find(key);
    if (entry != platforms->end()) {
      if (!entry->is_object()) return make_error("the platform entry is no object");
      return PlatformEntry{&*entry, key};
    }
  }
  return make_error("the update manifest has no entry for this platform");
}

}  // namespace

Result<std::optional<UpdateRecord>> read_manifest(std::string_view json_text,
                                                  std::span<const std::string_view> platform_keys,
                                                  std::string_view running_version) {
  const json manifest = json::parse(json_text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) {
    return make_error("the update manifest is not a JSON object");
  }
  auto version_text = text_field(manifest, "version");
  if (!version_text) return make_error(version_text.error());
  const auto offered = parse_version(*version_text);
  if (!offered) return make_error("the update manifest's version is not a semantic version");
  const auto running = parse_version(running_version);
  if (!running) return make_error("the running version is not a semantic version");
  if (compare_versions(*offered, *running) <= 0) return std::optional<UpdateRecord>();

  auto entry = platform_entry(manifest, platform_keys);
  if (!entry) return make_error(entry.error());
  auto url = text_field(*entry->entry, "url");
  if (!url) return make_error(url.error());
  auto signature = text_field(*entry->entry, "signature");
  if (!signature) return make_error(signature.error());
  return std::optional<UpdateRecord>(
      UpdateRecord{std::move(*version_text), std::string(entry->key), std::move(*url),
                   std::move(*signature), optional_text(manifest, "notes"),
                   optional_text(manifest, "pub_date"), std::string(running_version)});
}

}  // namespace velunor::updates
