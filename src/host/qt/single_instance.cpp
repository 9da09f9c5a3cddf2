#include "host/qt/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "host/qt/local_socket.h"
#include "host/qt/runtime_folder.h"

namespace velunor::host::qt {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a start looks again while the running instance starts or ends.
constexpr milliseconds kRetryPause{10};
// A listener whose backlog is full makes connect wait; the lock is looked at
// again after this long.
constexpr int kLongestConnectMs = 1000;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// The running instance's lock: a record lock, which a child process does not
// inherit and the end of the process releases, however it ends.
Result<bool> try_lock(int fd) {
  struct flock whole_file {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  for (;;) {
    if (fcntl(fd, F_SETLK, &whole_file) == 0) return true;
    if (errno == EACCES || errno == EAGAIN) return false;
    if (errno != EINTR) return errno_error("cannot lock the single-instance lock");
  }
}

void unlock(int fd) {
  struct flock whole_file {};
  whole_file.l_type = F_UNLCK;
  whole_file.l_whence = SEEK_SET;
  (void)fcntl(fd, F_SETLK, &whole_file);
}

enum class Probe { connected, nobody, stale, busy };

struct ProbeResult {
  Probe outcome;
  UniqueFd connection;
};

Result<ProbeResult> probe_listener(const std::string& path, Clock::time_point deadline) {
  UniqueFd connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection.valid()) return errno_error("cannot create a socket");
  const int wait = std::clamp(remaining_ms(deadline), 1, kLongestConnectMs);
  const timeval timeout{wait / 1000, (wait % 1000) * 1000};
  (void)setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  const sockaddr_un address = local_socket_address(path);
  if (connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return ProbeResult{Probe::connected, std::move(connection)};
  }
  switch (errno) {
    case ENOENT:
      return ProbeResult{Probe::nobody, UniqueFd()};
    case ECONNREFUSED:  // a socket file, or something else, with no listener behind it
      return ProbeResult{Probe::stale, UniqueFd()};
    case EAGAIN:
    case EINTR:
    case ETIMEDOUT:
      return ProbeResult{Probe::busy, UniqueFd()};
    default:
      return errno_error("cannot connect to " + path);
  }
}

bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd waiting{fd, events, 0};
    const int ready = poll(&waiting, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

bool send_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    if (!wait_for(fd, POLLOUT, deadline)) return false;
    const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Whether the running instance confirmed the hand-over. A refusal, a
// connection that ends or fails, and no answer by the deadline all leave
// the start to try again or to become the instance.
bool hand_over(const UniqueFd& connection, const HandOver& mine, Clock::time_point deadline) {
  const int fd = connection.get();
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  if (!send_all(fd, encode_hand_over(mine), deadline)) return false;
  for (;;) {
    if (!wait_for(fd, POLLIN, deadline)) return false;
    char answer = 0;
    const ssize_t received = recv(fd, &answer, 1, 0);
    if (received < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return received == 1 && answer == kHandOverConfirmed;
  }
}

// Where this start will listen as the instance.
Result<std::unique_ptr<HandOverListener>> listen_in_place(const std::string& path, Probe found,
                                                          milliseconds read_time) {
  // Left by an instance that died: the lock keeps every other start away.
  if (found == Probe::stale && unlink(path.c_str()) != 0 && errno != ENOENT) {
    return errno_error("cannot remove " + path);
  }
  return HandOverListener::listen_at(path, read_time);
}

}  // namespace

Result<std::unique_ptr<SingleInstanceGuard>> SingleInstanceGuard::acquire(
    std::string_view identifier, const std::filesystem::path& profile_folder, const HandOver& mine,
    SingleInstanceTimes times) {
  const Clock::time_point deadline = Clock::now() + times.patience;
  auto paths = instance_paths(identifier, profile_folder);
  if (!paths) return make_error(paths.error());
  UniqueFd lock(open(paths->lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return errno_error("cannot open " + paths->lock);
  for (;;) {
    // Without the lock an instance lives: starting, running or ending.
    auto locked = try_lock(lock.get());
    if (!locked) return make_error(locked.error());
    auto probe = probe_listener(paths->socket, deadline);
    if (!probe) return make_error(probe.error());
    if (probe->outcome == Probe::connected) {
      // Listening without the lock: an instance of an earlier release.
      if (*locked) unlock(lock.get());
      if (hand_over(probe->connection, mine, deadline))
        return std::unique_ptr<SingleInstanceGuard>();
    } else if (*locked && probe->outcome != Probe::busy) {
      auto listener = listen_in_place(paths->socket, probe->outcome, times.read_time);
      if (!listener) return make_error(listener.error());
      return std::unique_ptr<SingleInstanceGuard>(
          new SingleInstanceGuard(std::move(lock), std::move(*listener)));
    } else if (*locked) {
      unlock(lock.get());
    }
    if (Clock::now() >= deadline) {
      return make_error("the running instance neither took this start over nor ended within " +
                        std::to_string(times.patience.count()) + " ms");
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace velunor::host::qt
