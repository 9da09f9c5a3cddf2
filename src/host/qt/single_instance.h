#pragma once

// One running instance per identifier and user. The first start listens on a
// local socket that only this user can reach; a later start hands its
// arguments and working directory over that socket and ends. Plain POSIX: it
// is decided before any Qt object exists.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "host/qt/hand_over_message.h"

namespace velunor::host::qt {

class SingleInstanceGuard {
 public:
  // First start: a guard that owns the listening socket. Later start: hands
  // `mine` to the running instance, waits briefly for its acknowledgement,
  // and returns nullptr (the caller then exits 0). Error: socket trouble that
  // leaves no way to decide. Returns within a few seconds in every case.
  static Result<std::unique_ptr<SingleInstanceGuard>> acquire(
      std::string_view identifier, const std::filesystem::path& profile_folder,
      const HandOver& mine);

  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;
  ~SingleInstanceGuard();

  // Readable when later starts are waiting.
  int listening_fd() const { return listening_fd_; }
  // Reads every complete, valid hand-over waiting now, in accept order, and
  // acknowledges each. Never waits longer than a short bound: a peer of
  // another user, an oversized or malformed message, or one not finished in
  // time is dropped. Starts still waiting in the backlog keep the socket
  // readable.
  std::vector<HandOver> accept_pending();

 private:
  SingleInstanceGuard(int listening_fd, std::string socket_path, dev_t device, ino_t inode);

  int listening_fd_;
  std::string socket_path_;
  // The socket file this guard bound: removed at the end only if still ours.
  dev_t device_;
  ino_t inode_;
};

}  // namespace velunor::host::qt
