#include "toast/toast_page.h"

#include <utility>

namespace velunor::toast {

bool ToastPage::queue_unless_ready(std::string& script) {
  std::lock_guard lock(mutex_);
  return queue_locked(script);
}

bool ToastPage::add_card(nlohmann::ordered_json card, std::string& script) {
  std::lock_guard lock(mutex_);
  cards_.add(std::move(card));
  return queue_locked(script);
}

bool ToastPage::remove_card(std::string_view id, std::string& script) {
  std::lock_guard lock(mutex_);
  cards_.remove(id);
  return queue_locked(script);
}

void ToastPage::forget_card(std::string_view id) {
  std::lock_guard lock(mutex_);
  cards_.remove(id);
}

void ToastPage::keep_draft(std::string_view id, std::string text) {
  std::lock_guard lock(mutex_);
  cards_.keep_draft(id, std::move(text));
}

std::optional<nlohmann::ordered_json> ToastPage::shown_card(std::string_view id) const {
  std::lock_guard lock(mutex_);
  return cards_.find(id);
}

ToastPage::Readiness ToastPage::mark_ready() {
  std::lock_guard lock(mutex_);
  if (std::exchange(ready_, true)) return {{}, cards_.records()};
  return {std::exchange(pending_, {}), {}};
}

bool ToastPage::ready() const {
  std::lock_guard lock(mutex_);
  return ready_;
}

bool ToastPage::queue_locked(std::string& script) {
  if (ready_) return true;
  pending_.push_back(std::move(script));
  return false;
}

}  // namespace velunor::toast
