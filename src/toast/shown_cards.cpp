#include "toast/shown_cards.h"

#include <algorithm>
#include <utility>

namespace velunor::toast {

void ShownCards::add(nlohmann::ordered_json card) {
  std::string id = card.value("id", std::string());
  const auto kept = std::ranges::find(entries_, id, &Entry::id);
  if (kept != entries_.end()) {
    *kept = {std::move(id), std::move(card), {}};
    return;
  }
  entries_.push_back({std::move(id), std::move(card), {}});
}

void ShownCards::remove(std::string_view id) {
  std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

void ShownCards::keep_draft(std::string_view id, std::string text) {
  const auto kept = std::ranges::find(entries_, id, &Entry::id);
  if (kept != entries_.end()) kept->draft = std::move(text);
}

std::optional<nlohmann::ordered_json> ShownCards::find(std::string_view id) const {
  const auto kept = std::ranges::find(entries_, id, &Entry::id);
  if (kept == entries_.end()) return std::nullopt;
  return kept->card;
}

std::vector<nlohmann::ordered_json> ShownCards::records() const {
  std::vector<nlohmann::ordered_json> records;
  records.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    nlohmann::ordered_json& record = records.emplace_back(entry.card);
    if (!entry.draft.empty()) record["draft"] = entry.draft;
  }
  return records;
}

}  // namespace velunor::toast
