#pragma once

// The running instance's side of the single-instance socket. Later starts
// are accepted and read without waiting on any of them, each with a size cap
// and a time limit of its own, so that a slow or stalled peer holds up
// neither the event loop nor the other peers. Plain POSIX: one descriptor
// tells the event loop when there is something to do.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "host/qt/hand_over_message.h"
#include "host/qt/unique_fd.h"

namespace velunor::host::qt {

class HandOverListener {
 public:
  using Clock = std::chrono::steady_clock;
  class Connection;

  // Binds a private socket at `path` (which must not exist) and listens.
  // A connected peer that has not sent a whole message within `read_time`
  // is dropped.
  static Result<std::unique_ptr<HandOverListener>> listen_at(const std::string& path,
                                                             std::chrono::milliseconds read_time);

  HandOverListener(const HandOverListener&) = delete;
  HandOverListener& operator=(const HandOverListener&) = delete;
  // Refuses whatever is still waiting, and removes the socket file if it is
  // still the one this listener bound.
  ~HandOverListener();

  // Readable when serve() has something to do.
  int ready_fd() const { return events_.get(); }

  // Does what is ready now, never waiting: accepts later starts, reads what
  // they sent, drops a peer of another user, an unreadable or oversized
  // message and a peer out of time, all without an answer, and passes each
  // whole message to `deliver`, in the order the starts connected,
  // answering kHandOverConfirmed once `deliver` has returned.
  void serve(const std::function<void(HandOver)>& deliver);

  // For an instance that is ending, for good: the socket is closed and
  // removed, and every start not confirmed yet is answered kHandOverRefused,
  // also the ones after the message `deliver` is handling now.
  void refuse_from_now_on();

 private:
  HandOverListener(UniqueFd socket, UniqueFd events, UniqueFd timer, std::string path, dev_t device,
                   ino_t inode, std::chrono::milliseconds read_time);

  void accept_waiting(Clock::time_point now);
  void rest_listener(Clock::time_point now);
  void drop_failed_and_late(Clock::time_point now);
  void deliver_complete(const std::function<void(HandOver)>& deliver);
  void arm_timer(Clock::time_point now);

  UniqueFd socket_;
  UniqueFd events_;  // epoll: the socket, every connection, the timer
  UniqueFd timer_;   // the earliest time limit
  std::string path_;
  // The socket file this listener bound.
  dev_t device_;
  ino_t inode_;
  std::chrono::milliseconds read_time_;
  // By key, which grows with every accepted peer: oldest first.
  std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
  std::uint64_t next_key_;
  // Set while the socket is not watched for want of file descriptors.
  std::optional<Clock::time_point> resting_until_;
  bool refusing_ = false;
};

}  // namespace velunor::host::qt
