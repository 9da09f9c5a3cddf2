#include "fake_portal_page.h"

#include <algorithm>
#include <string_view>

#include "commands/commands.h"

namespace velunor::testing {
namespace {

using nlohmann::json;

constexpr std::string_view kPrefix = "window.__VELUNOR_HOST__?.deliver?.(";
constexpr std::string_view kSuffix = ") ?? null";

struct ParsedDelivery {
  std::string target;
  std::string event_name;
  json entries;
};

// The delivery's arguments read back from the script: a JSON string, the
// quoted event name and a JSON array.
ParsedDelivery parse_delivery(const std::string& script) {
  std::string_view text(script);
  if (!text.starts_with(kPrefix) || !text.ends_with(kSuffix)) return {};
  text = text.substr(kPrefix.size(), text.size() - kPrefix.size() - kSuffix.size());
  const std::size_t first_comma = text.find(", '");
  const std::size_t name_end = text.find("', ", first_comma + 3);
  if (first_comma == std::string_view::npos || name_end == std::string_view::npos) return {};
  return {json::parse(text.substr(0, first_comma)).get<std::string>(),
          std::string(text.substr(first_comma + 3, name_end - first_comma - 3)),
          json::parse(text.substr(name_end + 3))};
}

}  // namespace

FakePortalPage::FakePortalPage(FakeHost& host, app::AppHandle app) : host_(host), app_(app) {}

FakePortalPage::Document& FakePortalPage::open_document() {
  documents_.push_back({"doc-" + std::to_string(documents_.size() + 1), false, {}, {}});
  current_ = static_cast<int>(documents_.size()) - 1;
  return documents_.back();
}

void FakePortalPage::declare_ready() {
  if (current_ < 0) return;
  Document& document = documents_[static_cast<std::size_t>(current_)];
  document.ready = true;
  commands::handle_command(app_,
                           {"desktop_ready", json::object(), {"main-page", "main", document.id}},
                           [](Result<json>) {});
}

void FakePortalPage::run_deliveries(std::size_t count) {
  for (std::size_t run = 0; run < count; ++run) {
    auto waiting = std::find_if(host_.answers_awaited.begin(), host_.answers_awaited.end(),
                                [](const auto& entry) { return entry.view == "main-page"; });
    if (waiting == host_.answers_awaited.end()) return;
    FakeHost::AnswerAwaited delivery = std::move(*waiting);
    host_.answers_awaited.erase(waiting);
    if (current_ < 0) {
      delivery.answer(std::nullopt);
      continue;
    }
    Document& document = documents_[static_cast<std::size_t>(current_)];
    const ParsedDelivery parsed = parse_delivery(delivery.expression);
    if (parsed.event_name != "velunor-desktop")
      faults_.push_back("not a delivery: " + delivery.expression);
    if (parsed.target == document.id) {
      if (!document.ready) faults_.push_back(document.id + " got events before it was ready");
      for (const json& entry : parsed.entries) {
        if (!document.raised.insert(entry[0].get<std::uint64_t>()).second) continue;
        document.received.push_back(entry[1]);
      }
    }
    delivery.answer(document.id);
  }
}

void FakePortalPage::crash() {
  std::erase_if(host_.answers_awaited, [](const auto& entry) { return entry.view == "main-page"; });
  current_ = -1;
}

std::vector<json> FakePortalPage::received() const {
  std::vector<json> all;
  for (const Document& document : documents_) {
    all.insert(all.end(), document.received.begin(), document.received.end());
  }
  return all;
}

std::vector<json> FakePortalPage::take_received() {
  std::vector<json> all = received();
  std::vector<json> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(taken_, all.size())),
                          all.end());
  taken_ = all.size();
  return fresh;
}

}  // namespace velunor::testing
