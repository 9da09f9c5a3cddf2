#pragma once

// The cards the notification page was told to show and has not dropped, in
// the order they first came, with the reply typed on each so far. A page
// that lost its document (its renderer died) is given them again in that
// order, which makes its stacking rule put them back where they were.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::toast {

class ShownCards {
 public:
  // A card whose id is already kept replaces that one in place, and its
  // draft with it: the page draws a replaced card with an empty field.
  void add(nlohmann::ordered_json card);
  void remove(std::string_view id);
  // Nothing for a card that is not kept.
  void keep_draft(std::string_view id, std::string text);
  // The card kept under the id, as it was added.
  std::optional<nlohmann::ordered_json> find(std::string_view id) const;
  // Every card, oldest first; one with a draft carries it as "draft".
  std::vector<nlohmann::ordered_json> records() const;

 private:
  struct Entry {
    std::string id;
    nlohmann::ordered_json card;
    std::string draft;
  };
  std::vector<Entry> entries_;
};

}  // namespace velunor::toast
