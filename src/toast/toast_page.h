#pragma once

// The notification page's readiness, the scripts held for it and the cards
// it shows. One per process; the lock is held only to read or change these.

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toast/shown_cards.h"

namespace velunor::toast {

class ToastPage {
 public:
  // Queues the script while the page is not ready. True when the caller must
  // run it now, outside the lock.
  bool queue_unless_ready(std::string& script);
  // As queue_unless_ready for the script that adds or removes a card, with
  // the card set changed in the same step, so that both keep one order.
  bool add_card(nlohmann::ordered_json card, std::string& script);
  bool remove_card(std::string_view id, std::string& script);
  // The page dropped the card by itself (timed out, pushed out, reply sent).
  void forget_card(std::string_view id);
  void keep_draft(std::string_view id, std::string text);
  // The card shown under the id, if the page still shows it.
  std::optional<nlohmann::ordered_json> shown_card(std::string_view id) const;

  struct Readiness {
    // The first time: what waited, oldest first.
    std::vector<std::string> waiting;
    // Later: the page is a new document (its renderer died and it loaded
    // again) without cards, to be given every card shown, oldest first.
    std::vector<nlohmann::ordered_json> cards_again;
  };
  // The page has loaded: from now on scripts run at once. Readiness is never
  // taken back: scripts between a renderer's death and the new document's
  // report reach no page, and the cards they change come back with it.
  Readiness mark_ready();

  bool ready() const;

 private:
  bool queue_locked(std::string& script);

  mutable std::mutex mutex_;
  bool ready_ = false;
  std::vector<std::string> pending_;
  ShownCards cards_;
};

}  // namespace velunor::toast
