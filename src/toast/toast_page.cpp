#include "toast/toast_page.h"

#include <utility>

namespace velunor::toast {

bool ToastPage::queue_unless_ready(std::string& script) {
  std::lock_guard lock(mutex_);
  if (ready_) return true;
  pending_.push_back(std::move(script));
  return false;
}

std::vector<std::string> ToastPage::mark_ready() {
  std::lock_guard lock(mutex_);
  ready_ = true;
  return std::exchange(pending_, {});
}

bool ToastPage::ready() const {
  std::lock_guard lock(mutex_);
  return ready_;
}

}  // namespace velunor::toast
