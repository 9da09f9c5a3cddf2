#pragma once

// One running instance per identifier and user. The running instance holds a
// lock for as long as its process lives and listens on a local socket that
// only this user can reach; a later start hands its arguments and working
// directory over that socket, and ends only once the running instance has
// confirmed them. An instance that is ending refuses them: the later start
// then waits for that process to end and becomes the instance itself. Plain
// POSIX: it is decided before any Qt object exists.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "common/result.h"
#include "host/qt/hand_over_listener.h"
#include "host/qt/hand_over_message.h"
#include "host/qt/unique_fd.h"

namespace velunor::host::qt {

struct SingleInstanceTimes {
  // How long a later start waits in all for the running instance to confirm
  // its hand-over or to end, the running instance's own start included.
  std::chrono::milliseconds patience{20'000};
  // How long the running instance gives a connected start to send its message.
  std::chrono::milliseconds read_time{10'000};
};

class SingleInstanceGuard {
 public:
  // First start, or a later one whose running instance ended meanwhile: a
  // guard that holds the lock and listens. Later start whose hand-over the
  // running instance confirmed: nullptr (the caller then exits 0). Error:
  // socket or lock trouble, or no confirmation and no end of the running
  // instance within the patience; never a hand-over nobody confirmed.
  static Result<std::unique_ptr<SingleInstanceGuard>> acquire(
      std::string_view identifier, const std::filesystem::path& profile_folder,
      const HandOver& mine, SingleInstanceTimes times = {});

  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // See HandOverListener: readable when serve() has something to do.
  int ready_fd() const { return listener_->ready_fd(); }
  void serve(const std::function<void(HandOver)>& deliver) { listener_->serve(deliver); }
  // For an instance that is ending. The lock stays held until the guard
  // ends, so that later starts wait for this process to be gone.
  void refuse_later_starts() { listener_->refuse_from_now_on(); }

 private:
  SingleInstanceGuard(UniqueFd lock, std::unique_ptr<HandOverListener> listener)
      : lock_(std::move(lock)), listener_(std::move(listener)) {}

  UniqueFd lock_;  // released last: members end in reverse order
  std::unique_ptr<HandOverListener> listener_;
};

}  // namespace velunor::host::qt
