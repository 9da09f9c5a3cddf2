#include "host/qt/hand_over_listener.h"

#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "host/qt/local_socket.h"

namespace velunor::host::qt {
namespace {

using std::chrono::milliseconds;
using Clock = HandOverListener::Clock;

constexpr std::uint64_t kSocketKey = 0;
constexpr std::uint64_t kTimerKey = 1;
constexpr std::uint64_t kFirstConnectionKey = 2;
// Per call of serve(), so that a flood of starts leaves the event loop free
// in between; what is left keeps the descriptor readable.
constexpr std::size_t kEventsPerServe = 64;
constexpr std::size_t kAcceptsPerServe = 64;
// Beyond this many open peers the oldest, most likely a stalled one, makes
// room for the newest.
constexpr std::size_t kMaxConnections = 512;
// With no file descriptor left for a new peer, the socket is not watched for
// this long, instead of waking the event loop again at once.
constexpr milliseconds kRestWithoutDescriptors{100};

bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == geteuid();
}

bool watch(int events_fd, int operation, int fd, std::uint32_t events, std::uint64_t key) {
  epoll_event event{};
  event.events = events;
  event.data.u64 = key;
  return epoll_ctl(events_fd, operation, fd, &event) == 0;
}

}  // namespace

// One accepted later start, read without blocking until its message is whole.
class HandOverListener::Connection {
 public:
  Connection(UniqueFd fd, Clock::time_point deadline) : fd_(std::move(fd)), deadline_(deadline) {}

  Clock::time_point deadline() const { return deadline_; }
  bool failed() const { return failed_; }
  bool complete() const { return message_.has_value(); }

  // Reads what has arrived; a bad header, an early end or an error fails it.
  void read_available() {
    while (!failed_ && !complete()) {
      const std::size_t start = buffer_.size();
      buffer_.resize(needed());
      const ssize_t received = recv(fd_.get(), buffer_.data() + start, needed() - start, 0);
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

  HandOver take_message() { return std::move(*message_); }
  void answer(char byte) { (void)send(fd_.get(), &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT); }

 private:
  // The header's length is capped, and so is what is read.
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

  UniqueFd fd_;
  Clock::time_point deadline_;
  std::string buffer_;
  std::optional<std::uint32_t> body_length_;
  std::optional<HandOver> message_;
  bool failed_ = false;
};

Result<std::unique_ptr<HandOverListener>> HandOverListener::listen_at(const std::string& path,
                                                                      milliseconds read_time) {
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return errno_error("cannot create a socket");
  const sockaddr_un address = local_socket_address(path);
  if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return errno_error("cannot bind " + path);
  }
  UniqueFd events(epoll_create1(EPOLL_CLOEXEC));
  UniqueFd timer(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  struct stat file {};
  if (chmod(path.c_str(), 0600) != 0 || listen(socket.get(), SOMAXCONN) != 0 ||
      lstat(path.c_str(), &file) != 0 || !events.valid() || !timer.valid() ||
      !watch(events.get(), EPOLL_CTL_ADD, socket.get(), EPOLLIN, kSocketKey) ||
      !watch(events.get(), EPOLL_CTL_ADD, timer.get(), EPOLLIN, kTimerKey)) {
    const Error failed = errno_error("cannot listen on " + path);
    (void)unlink(path.c_str());
    return failed;
  }
  return std::unique_ptr<HandOverListener>(
      new HandOverListener(std::move(socket), std::move(events), std::move(timer), path,
                           file.st_dev, file.st_ino, read_time));
}

HandOverListener::HandOverListener(UniqueFd socket, UniqueFd events, UniqueFd timer,
                                   std::string path, dev_t device, ino_t inode,
                                   milliseconds read_time)
    : socket_(std::move(socket)),
      events_(std::move(events)),
      timer_(std::move(timer)),
      path_(std::move(path)),
      device_(device),
      inode_(inode),
      read_time_(read_time),
      next_key_(kFirstConnectionKey) {}

HandOverListener::~HandOverListener() {
  refuse_from_now_on();
}

void HandOverListener::serve(const std::function<void(HandOver)>& deliver) {
  if (refusing_) return;
  std::array<epoll_event, kEventsPerServe> events{};
  const int count = epoll_wait(events_.get(), events.data(), events.size(), 0);
  const Clock::time_point now = Clock::now();
  for (int i = 0; i < count; ++i) {
    const std::uint64_t key = events[static_cast<std::size_t>(i)].data.u64;
    if (key == kSocketKey) {
      accept_waiting(now);
    } else if (key == kTimerKey) {
      std::uint64_t expirations = 0;
      (void)read(timer_.get(), &expirations, sizeof expirations);
    } else if (const auto found = connections_.find(key); found != connections_.end()) {
      found->second->read_available();
    }
  }
  if (resting_until_ && now >= *resting_until_ &&
      watch(events_.get(), EPOLL_CTL_MOD, socket_.get(), EPOLLIN, kSocketKey)) {
    resting_until_.reset();
  }
  drop_failed_and_late(now);
  deliver_complete(deliver);
  arm_timer(Clock::now());
}

void HandOverListener::accept_waiting(Clock::time_point now) {
  for (std::size_t accepted = 0; accepted < kAcceptsPerServe && !resting_until_; ++accepted) {
    UniqueFd connection(accept4(socket_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!connection.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EMFILE && errno != ENFILE) return;
      if (connections_.empty()) {
        rest_listener(now);
      } else {
        connections_.erase(connections_.begin());
      }
      continue;
    }
    if (!peer_is_this_user(connection.get())) continue;
    if (connections_.size() >= kMaxConnections) connections_.erase(connections_.begin());
    const std::uint64_t key = next_key_++;
    if (!watch(events_.get(), EPOLL_CTL_ADD, connection.get(), EPOLLIN, key)) continue;
    auto& added = connections_[key];
    added = std::make_unique<Connection>(std::move(connection), now + read_time_);
    // A later start sends at once: its message is usually here already.
    added->read_available();
  }
}

void HandOverListener::rest_listener(Clock::time_point now) {
  if (watch(events_.get(), EPOLL_CTL_MOD, socket_.get(), 0, kSocketKey)) {
    resting_until_ = now + kRestWithoutDescriptors;
  }
}

void HandOverListener::drop_failed_and_late(Clock::time_point now) {
  std::erase_if(connections_, [now](const auto& entry) {
    return entry.second->failed() || (!entry.second->complete() && entry.second->deadline() <= now);
  });
}

void HandOverListener::deliver_complete(const std::function<void(HandOver)>& deliver) {
  // Taken out first: `deliver` may end the instance, or serve again.
  std::vector<std::unique_ptr<Connection>> complete;
  for (auto entry = connections_.begin(); entry != connections_.end();) {
    if (entry->second->complete()) {
      complete.push_back(std::move(entry->second));
      entry = connections_.erase(entry);
    } else {
      ++entry;
    }
  }
  for (const auto& connection : complete) {
    if (refusing_) {
      connection->answer(kHandOverRefused);
      continue;
    }
    deliver(connection->take_message());
    connection->answer(kHandOverConfirmed);
  }
}

void HandOverListener::arm_timer(Clock::time_point now) {
  std::optional<Clock::time_point> next = resting_until_;
  if (!connections_.empty()) {
    const Clock::time_point oldest = connections_.begin()->second->deadline();
    next = next ? std::min(*next, oldest) : oldest;
  }
  itimerspec when{};  // all zero: disarmed
  if (next) {
    const auto left = std::max<Clock::duration>(*next - now, std::chrono::milliseconds(1));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    when.it_value.tv_sec = static_cast<time_t>(seconds.count());
    when.it_value.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
  }
  (void)timerfd_settime(timer_.get(), 0, &when, nullptr);
}

void HandOverListener::refuse_from_now_on() {
  if (refusing_) return;
  refusing_ = true;
  struct stat file {};
  if (lstat(path_.c_str(), &file) == 0 && file.st_dev == device_ && file.st_ino == inode_) {
    (void)unlink(path_.c_str());
  }
  socket_.reset();
  for (const auto& [key, connection] : connections_) connection->answer(kHandOverRefused);
  connections_.clear();
  resting_until_.reset();
  arm_timer(Clock::now());
}

}  // namespace velunor::host::qt
