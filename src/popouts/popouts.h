#pragma once

// The remembered pop-out windows: one list per process, in the order the
// records were added or read, changed only under its own lock.

#include <mutex>
#include <string>
#include <vector>

namespace velunor::popouts {

struct Popout {
  std::string label;  // "popout-" + n
  std::string path;   // dashboard path with "?" and the query when it had one
  bool operator==(const Popout&) const = default;
};

class Popouts {
 public:
  // Runs `use` on the list with the lock held. `use` must not wait for the
  // event-loop thread: that thread takes this lock for window closes and
  // title changes.
  template <typename Use>
  auto locked(Use&& use) {
    std::lock_guard lock(mutex_);
    return use(records_);
  }

 private:
  std::mutex mutex_;
  std::vector<Popout> records_;
};

}  // namespace velunor::popouts
