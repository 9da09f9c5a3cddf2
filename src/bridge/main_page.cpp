#include "bridge/main_page.h"

#include <algorithm>
#include <unordered_set>

namespace velunor::bridge {
namespace {

// Enough for a page that goes back and forth through its history.
constexpr std::size_t kRememberedReadyDocuments = 16;

}  // namespace

bool MainPage::accept(nlohmann::json event, TimePoint now) {
  std::lock_guard lock(mutex_);
  drop_expired(now);
  pending_.push_back({next_sequence_++, now, std::move(event), {}});
  return send_unsent(now);
}

bool MainPage::mark_ready(const std::string& document, TimePoint now) {
  std::lock_guard lock(mutex_);
  remember_ready(document);
  listening_ = document;
  held_ = false;
  return send_unsent(now);
}

std::uint64_t MainPage::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
  return ++holds_;
}

bool MainPage::release(TimePoint now) {
  std::lock_guard lock(mutex_);
  held_ = false;
  return send_unsent(now);
}

bool MainPage::release_hold(std::uint64_t hold, TimePoint now) {
  std::lock_guard lock(mutex_);
  if (!held_ || hold != holds_) return false;
  held_ = false;
  return send_unsent(now);
}

bool MainPage::answered(const Delivery& delivery, const std::optional<std::string>& answering,
                        TimePoint now) {
  std::lock_guard lock(mutex_);
  if (!answering) return false;
  if (*answering == delivery.document) {
    std::unordered_set<std::uint64_t> confirmed;
    for (const auto& [sequence, event] : delivery.events) confirmed.insert(sequence);
    std::erase_if(pending_,
                  [&](const PendingEvent& entry) { return confirmed.contains(entry.sequence); });
    return false;
  }
  if (was_ready(*answering)) {
    // A document that has said it listens answered, before its
    // desktop_ready reached us or after the belief moved on.
    listening_ = *answering;
    return send_unsent(now);
  }
  // A new document, not listening yet, replaced the one named; its own
  // desktop_ready will bring the events. Unless the belief has moved on.
  if (listening_ == delivery.document) listening_.clear();
  return false;
}

std::optional<Delivery> MainPage::next_for_delivery() {
  std::lock_guard lock(mutex_);
  if (outbox_.empty()) {
    delivering_ = false;
    return std::nullopt;
  }
  Delivery next = std::move(outbox_.front());
  outbox_.pop_front();
  return next;
}

bool MainPage::ready() const {
  std::lock_guard lock(mutex_);
  return !listening_.empty() && !held_;
}

std::size_t MainPage::pending_count() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void MainPage::remember_ready(const std::string& document) {
  if (was_ready(document)) return;
  ready_documents_.push_back(document);
  if (ready_documents_.size() > kRememberedReadyDocuments) ready_documents_.pop_front();
}

bool MainPage::was_ready(const std::string& document) const {
  return std::find(ready_documents_.begin(), ready_documents_.end(), document) !=
         ready_documents_.end();
}

bool MainPage::send_unsent(TimePoint now) {
  if (listening_.empty() || held_) return false;
  drop_expired(now);
  Delivery delivery{listening_, {}};
  for (PendingEvent& entry : pending_) {
    if (entry.sent_to == listening_) continue;
    entry.sent_to = listening_;
    delivery.events.emplace_back(entry.sequence, entry.event);
  }
  if (delivery.events.empty()) return false;
  outbox_.push_back(std::move(delivery));
  return claim_delivery();
}

void MainPage::drop_expired(TimePoint now) {
  // Whether sent already or not: too old to be given to anyone now. The
  // list is in emit order, so the oldest are in front.
  while (!pending_.empty() && now - pending_.front().enqueued >= kPendingEventLifetime) {
    pending_.pop_front();
  }
}

bool MainPage::claim_delivery() {
  if (delivering_ || outbox_.empty()) return false;
  delivering_ = true;
  return true;
}

}  // namespace velunor::bridge
