#pragma once

// What the notification page was asked to show, read back from the scripts
// the fake host recorded for its view.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_host.h"

namespace velunor::testing {

inline constexpr std::string_view kToastAdd = "window.velunorToast?.add(";

// The cards the page was asked to add, in order.
inline std::vector<nlohmann::json> added_cards(const FakeHost& host) {
  std::vector<nlohmann::json> cards;
  for (const std::string& script : host.scripts_in("toast")) {
    if (!script.starts_with(kToastAdd)) continue;
    cards.push_back(nlohmann::json::parse(
        script.substr(kToastAdd.size(), script.size() - kToastAdd.size() - 1)));
  }
  return cards;
}

}  // namespace velunor::testing
