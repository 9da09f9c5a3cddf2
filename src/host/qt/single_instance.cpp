#include "host/qt/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "host/qt/runtime_folder.h"

namespace velunor::host::qt {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A later start gives up well within the 10 seconds it may take in all.
constexpr milliseconds kDecisionTime{5000};
// How long the running instance waits for started hand-overs to finish.
constexpr milliseconds kReadTime{1000};
constexpr std::size_t kMaxConnectionsPerRound = 64;
constexpr char kAcknowledgement = '\x06';

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

Error system_error(const std::string& what) {
  return make_error(what + ": " + std::strerror(errno));
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

sockaddr_un socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);  // length checked by the paths
  return address;
}

bool set_non_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Every start takes this lock around its decision, so that of two first
// starts one binds and the other then finds it listening.
Result<UniqueFd> lock_decision(const std::string& path, Clock::time_point deadline) {
  UniqueFd lock(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return system_error("cannot open " + path);
  while (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return system_error("cannot lock " + path);
    if (Clock::now() >= deadline) return make_error("timed out waiting for " + path);
    std::this_thread::sleep_for(milliseconds(5));
  }
  return lock;
}

enum class Probe { connected, nobody, stale, busy };

struct ProbeResult {
  Probe outcome;
  UniqueFd connection;
};

Result<ProbeResult> probe_listener(const std::string& path, Clock::time_point deadline) {
  UniqueFd connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection.valid()) return system_error("cannot create a socket");
  // A listener whose backlog is full makes connect wait; bound that wait.
  const int left = std::max(remaining_ms(deadline), 1);
  const timeval timeout{left / 1000, (left % 1000) * 1000};
  (void)setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  const sockaddr_un address = socket_address(path);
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
      return system_error("cannot connect to " + path);
  }
}

bool send_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    pollfd waiting{fd, POLLOUT, 0};
    if (poll(&waiting, 1, remaining_ms(deadline)) <= 0) {
      if (errno == EINTR) continue;
      return false;
    }
    const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool receive_acknowledgement(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char byte = 0;
    const ssize_t received = recv(fd, &byte, 1, 0);
    if (received < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return received == 1 && byte == kAcknowledgement;
  }
}

// Best effort: whether or not the running instance acknowledges, this start
// has found it and must end.
void hand_over(UniqueFd connection, const HandOver& mine, Clock::time_point deadline) {
  if (!set_non_blocking(connection.get())) return;
  if (!send_all(connection.get(), encode_hand_over(mine), deadline)) return;
  (void)receive_acknowledgement(connection.get(), deadline);
}

struct Listener {
  UniqueFd fd;
  struct stat file;
};

Result<Listener> listen_at(const std::string& path) {
  Listener listener{UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)), {}};
  if (!listener.fd.valid()) return system_error("cannot create a socket");
  const sockaddr_un address = socket_address(path);
  if (bind(listener.fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return system_error("cannot bind " + path);
  }
  if (chmod(path.c_str(), 0600) != 0 || listen(listener.fd.get(), SOMAXCONN) != 0 ||
      lstat(path.c_str(), &listener.file) != 0) {
    const Error failed = system_error("cannot listen on " + path);
    (void)unlink(path.c_str());
    return failed;
  }
  return listener;
}

bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == geteuid();
}

// One accepted later start, read without blocking until its message is whole.
class Incoming {
 public:
  explicit Incoming(UniqueFd connection) : connection_(std::move(connection)) {}

  int fd() const { return connection_.get(); }
  bool finished() const { return failed_ || message_.has_value(); }

  // Reads what has arrived; a bad header, an early end or an error fails it.
  void read_available() {
    while (!finished()) {
      const std::size_t wanted = needed() - buffer_.size();
      const std::size_t start = buffer_.size();
      buffer_.resize(needed());
      const ssize_t received = recv(connection_.get(), buffer_.data() + start, wanted, 0);
      buffer_.resize(start + static_cast<std::size_t>(std::max<ssize_t>(received, 0)));
      if (received < 0 && errno == EINTR) continue;
      if (received < 0 && errno == EAGAIN) return;
      if (received <= 0) {
        failed_ = true;
        return;
      }
      advance();
    }
  }

  // The message, acknowledged, or nothing.
  std::optional<HandOver> take() {
    if (!message_) return std::nullopt;
    (void)send(connection_.get(), &kAcknowledgement, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    return std::move(message_);
  }

 private:
  std::size_t needed() const { return kHandOverHeaderSize + body_length_.value_or(0); }

  void advance() {
    if (buffer_.size() < needed()) return;
    if (!body_length_) {
      body_length_ = hand_over_body_length(buffer_);
      if (!body_length_) failed_ = true;
      return;
    }
    message_ = decode_hand_over(std::string_view(buffer_).substr(kHandOverHeaderSize));
    if (!message_) failed_ = true;
  }

  UniqueFd connection_;
  std::string buffer_;
  std::optional<std::uint32_t> body_length_;
  std::optional<HandOver> message_;
  bool failed_ = false;
};

std::vector<Incoming> accept_waiting(int listening_fd) {
  std::vector<Incoming> incoming;
  while (incoming.size() < kMaxConnectionsPerRound) {
    UniqueFd connection(accept4(listening_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!connection.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    if (peer_is_this_user(connection.get())) incoming.emplace_back(std::move(connection));
  }
  return incoming;
}

void read_until_finished(std::vector<Incoming>& incoming, Clock::time_point deadline) {
  for (;;) {
    std::vector<pollfd> waiting;
    for (Incoming& connection : incoming) {
      connection.read_available();
      if (!connection.finished()) waiting.push_back({connection.fd(), POLLIN, 0});
    }
    if (waiting.empty() || Clock::now() >= deadline) return;
    if (poll(waiting.data(), waiting.size(), std::max(remaining_ms(deadline), 1)) < 0 &&
        errno != EINTR) {
      return;
    }
  }
}

}  // namespace

Result<std::unique_ptr<SingleInstanceGuard>> SingleInstanceGuard::acquire(
    std::string_view identifier, const std::filesystem::path& profile_folder,
    const HandOver& mine) {
  const Clock::time_point deadline = Clock::now() + kDecisionTime;
  auto paths = instance_paths(identifier, profile_folder);
  if (!paths) return make_error(paths.error());
  auto lock = lock_decision(paths->lock, deadline);
  if (!lock) return make_error(lock.error());
  for (;;) {
    auto probe = probe_listener(paths->socket, deadline);
    if (!probe) return make_error(probe.error());
    switch (probe->outcome) {
      case Probe::connected:
        lock->reset();
        hand_over(std::move(probe->connection), mine, deadline);
        return std::unique_ptr<SingleInstanceGuard>();
      case Probe::busy:
        // Someone listens but cannot take us now: that instance runs.
        if (Clock::now() >= deadline) return std::unique_ptr<SingleInstanceGuard>();
        std::this_thread::sleep_for(milliseconds(10));
        continue;
      case Probe::stale:
        // Left by an instance that died; the lock keeps others from it.
        if (unlink(paths->socket.c_str()) != 0 && errno != ENOENT) {
          return system_error("cannot remove " + paths->socket);
        }
        [[fallthrough]];
      case Probe::nobody: {
        auto listener = listen_at(paths->socket);
        if (!listener) return make_error(listener.error());
        return std::unique_ptr<SingleInstanceGuard>(new SingleInstanceGuard(
            listener->fd.release(), paths->socket, listener->file.st_dev, listener->file.st_ino));
      }
    }
  }
}

SingleInstanceGuard::SingleInstanceGuard(int listening_fd, std::string socket_path, dev_t device,
                                         ino_t inode)
    : listening_fd_(listening_fd),
      socket_path_(std::move(socket_path)),
      device_(device),
      inode_(inode) {}

SingleInstanceGuard::~SingleInstanceGuard() {
  struct stat file {};
  if (lstat(socket_path_.c_str(), &file) == 0 && file.st_dev == device_ && file.st_ino == inode_) {
    (void)unlink(socket_path_.c_str());
  }
  ::close(listening_fd_);
}

std::vector<HandOver> SingleInstanceGuard::accept_pending() {
  std::vector<Incoming> incoming = accept_waiting(listening_fd_);
  read_until_finished(incoming, Clock::now() + kReadTime);
  std::vector<HandOver> hand_overs;
  for (Incoming& connection : incoming) {
    if (auto message = connection.take()) hand_overs.push_back(std::move(*message));
  }
  return hand_overs;
}

}  // namespace velunor::host::qt
