#include "bridge/main_page.h"

namespace velunor::bridge {

bool MainPage::accept(nlohmann::json event, TimePoint now) {
  std::lock_guard lock(mutex_);
  if (!ready_) {
    pending_.push_back({now, std::move(event)});
    return false;
  }
  handed_on_.push_back(std::move(event));
  return claim_delivery();
}

bool MainPage::mark_ready(TimePoint now) {
  std::lock_guard lock(mutex_);
  return become_ready(now);
}

void MainPage::mark_not_ready() {
  std::lock_guard lock(mutex_);
  if (ready_) ready_document_kept_ = true;
  ready_ = false;
}

void MainPage::mark_document_replaced() {
  std::lock_guard lock(mutex_);
  ready_document_kept_ = false;
}

bool MainPage::resume_if_unreplaced(TimePoint now) {
  std::lock_guard lock(mutex_);
  if (!ready_document_kept_) return false;
  return become_ready(now);
}

bool MainPage::become_ready(TimePoint now) {
  ready_ = true;
  ready_document_kept_ = false;
  for (PendingEvent& entry : pending_) {
    if (now - entry.enqueued < kPendingEventLifetime) handed_on_.push_back(std::move(entry.event));
  }
  pending_.clear();
  return claim_delivery();
}

std::optional<nlohmann::json> MainPage::next_for_delivery() {
  std::lock_guard lock(mutex_);
  if (handed_on_.empty()) {
    delivering_ = false;
    return std::nullopt;
  }
  nlohmann::json next = std::move(handed_on_.front());
  handed_on_.pop_front();
  return next;
}

bool MainPage::ready() const {
  std::lock_guard lock(mutex_);
  return ready_;
}

std::size_t MainPage::pending_count() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

bool MainPage::claim_delivery() {
  if (delivering_ || handed_on_.empty()) return false;
  delivering_ = true;
  return true;
}

}  // namespace velunor::bridge
