#pragma once

// The notification page's readiness and the scripts held for it. One per
// process; the lock is held only to read or change these two fields.

#include <mutex>
#include <string>
#include <vector>

namespace velunor::toast {

class ToastPage {
 public:
  // Queues the script while the page is not ready. True when the caller must
  // run it now, outside the lock.
  bool queue_unless_ready(std::string& script);
  // The page has loaded: from now on scripts run at once. Hands back what
  // waited, oldest first. Readiness is never taken back, not even by a reload.
  std::vector<std::string> mark_ready();

  bool ready() const;

 private:
  mutable std::mutex mutex_;
  bool ready_ = false;
  std::vector<std::string> pending_;
};

}  // namespace velunor::toast
