// The single-instance guard with real processes: first and later starts,
// crashes, races, an instance that is ending, slow, stalled and bad peers on
// the socket.

#include "host/qt/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "host/qt/runtime_folder.h"

namespace velunor::host::qt {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::string_view kIdentifier = "com.velunor.portal-test";

HandOver start_with(std::vector<std::string> arguments, std::string working_directory = "/",
                    std::string activation_token = "") {
  arguments.insert(arguments.begin(), "/usr/bin/velunor-portal");
  return {std::move(arguments), std::move(working_directory), std::move(activation_token)};
}

// Runs `body` in a child process, which ends with its result and nothing else.
pid_t in_child(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

int exit_code_of(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A later start as a child process: 0 when the running instance confirmed it.
pid_t later_start(const std::filesystem::path& profile, const HandOver& mine) {
  return in_child([&profile, &mine] {
    auto acquired = SingleInstanceGuard::acquire(kIdentifier, profile, mine);
    return acquired.ok() && *acquired == nullptr ? 0 : 1;
  });
}

// A child process whose outcome is one byte on `report`. It keeps none of
// this process's descriptors: a copy of the guard's socket there would keep
// it open after the guard closed it, as no exec'd process does.
struct ReportingChild {
  pid_t pid = -1;
  int report = -1;
};

ReportingChild reporting_child(const std::function<char()>& body) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  const pid_t pid = in_child([&body, &ends] {
    constexpr int kReport = 3;
    if (dup2(ends[1], kReport) != kReport || close_range(kReport + 1, ~0U, 0) != 0) return 1;
    const char outcome = body();
    return write(kReport, &outcome, 1) == 1 ? 0 : 1;
  });
  close(ends[1]);
  return {pid, ends[0]};
}

// The child's report, or 0 when none came within `wait`; the child is reaped
// once it reported.
char report_of(ReportingChild& child, milliseconds wait) {
  pollfd waiting{child.report, POLLIN, 0};
  char outcome = 0;
  if (poll(&waiting, 1, static_cast<int>(wait.count())) != 1 ||
      read(child.report, &outcome, 1) != 1) {
    return 0;
  }
  close(child.report);
  EXPECT_EQ(exit_code_of(child.pid), 0);
  return outcome;
}

// How a later start ended: 'H' handed over, 'I' it became the instance, 'E'
// an error.
ReportingChild reporting_start(const std::filesystem::path& profile, const HandOver& mine,
                               SingleInstanceTimes times = {}) {
  return reporting_child([&profile, &mine, times] {
    auto acquired = SingleInstanceGuard::acquire(kIdentifier, profile, mine, times);
    if (!acquired.ok()) return 'E';
    return *acquired == nullptr ? 'H' : 'I';
  });
}

// Serves for at most `patience`, or until `count` hand-overs arrived; answers
// them and how long the longest serve() took.
struct Served {
  std::vector<HandOver> hand_overs;
  Clock::duration longest_serve{};
};

Served serve_for(SingleInstanceGuard& guard, std::size_t count, milliseconds patience) {
  Served served;
  const auto deadline = Clock::now() + patience;
  while (served.hand_overs.size() < count && Clock::now() < deadline) {
    pollfd waiting{guard.ready_fd(), POLLIN, 0};
    if (poll(&waiting, 1, 20) <= 0) continue;
    const auto started = Clock::now();
    guard.serve([&](HandOver hand_over) { served.hand_overs.push_back(std::move(hand_over)); });
    served.longest_serve = std::max(served.longest_serve, Clock::now() - started);
  }
  return served;
}

std::vector<HandOver> collect(SingleInstanceGuard& guard, std::size_t count,
                              milliseconds patience = seconds(20)) {
  return serve_for(guard, count, patience).hand_overs;
}

bool readable(int fd, milliseconds wait) {
  pollfd waiting{fd, POLLIN, 0};
  return poll(&waiting, 1, static_cast<int>(wait.count())) == 1;
}

// A connected client socket, or -1 with errno set.
int connect_to(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  const int failure = errno;
  close(fd);
  errno = failure;
  return -1;
}

void send_message(int fd, const HandOver& hand_over) {
  const std::string message = encode_hand_over(hand_over);
  ASSERT_EQ(send(fd, message.data(), message.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(message.size()));
}

// The one byte a running instance answered, 0 for the end, -1 for nothing yet.
int answer_on(int fd) {
  char answer = 0;
  const ssize_t received = recv(fd, &answer, 1, MSG_DONTWAIT);
  if (received < 0) return errno == EAGAIN ? -1 : 0;
  return received == 0 ? 0 : answer;
}

// A later start speaking the protocol by hand, to send its message `delay`
// after it connected: 'H' confirmed, 'R' refused, 'N' no answer.
ReportingChild slow_peer(const std::string& path, const HandOver& mine, milliseconds delay) {
  return reporting_child([&path, &mine, delay] {
    const int fd = connect_to(path);
    if (fd < 0) return 'N';
    std::this_thread::sleep_for(delay);
    const std::string message = encode_hand_over(mine);
    if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(message.size())) {
      return 'N';
    }
    char answer = 0;
    if (recv(fd, &answer, 1, 0) != 1) return 'N';
    return answer == kHandOverConfirmed ? 'H' : 'R';
  });
}

std::string header(std::uint32_t length) {
  return {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
          static_cast<char>(length >> 8), static_cast<char>(length)};
}

std::string framed(const std::string& body) {
  return header(static_cast<std::uint32_t>(body.size())) + body;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/velunor-instance-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    home_ = folder;
    profile_ = home_ / "data" / "com.velunor.portal";
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  std::unique_ptr<SingleInstanceGuard> first_start(SingleInstanceTimes times = {}) {
    auto acquired = SingleInstanceGuard::acquire(kIdentifier, profile_, start_with({}), times);
    EXPECT_TRUE(acquired.ok()) << (acquired.ok() ? "" : acquired.error());
    return acquired.ok() ? std::move(*acquired) : nullptr;
  }

  std::string socket_path() { return instance_paths(kIdentifier, profile_)->socket; }

  int connect_raw() {
    const int fd = connect_to(socket_path());
    EXPECT_GE(fd, 0) << std::strerror(errno);
    return fd;
  }

  std::filesystem::path home_;
  std::filesystem::path profile_;  // the data folder of one user's profile
};

TEST_F(SingleInstanceTest, LaterStartHandsItsArgumentsToTheFirstExactly) {
  auto guard = first_start();
  ASSERT_NE(guard, nullptr);
  struct stat file {};
  ASSERT_EQ(stat(socket_path().c_str(), &file), 0);
  EXPECT_TRUE(S_ISSOCK(file.st_mode));
  EXPECT_EQ(file.st_mode & 077, 0u);

  const HandOver sent = start_with(
      {"tel:+31 (20) 555-0100", "", "caf\xC3\xA9 \"quoted\"\n", "not text \xFF", "--last"},
      "/home/user/a folder", "launcher-4711_TIME123456");
  const pid_t child = later_start(profile_, sent);
  const std::vector<HandOver> received = collect(*guard, 1);
  EXPECT_EQ(exit_code_of(child), 0);
  ASSERT_EQ(received.size(), 1u);
  HandOver expected = sent;
  expected.arguments.erase(expected.arguments.begin() + 4);  // not UTF-8: skipped
  EXPECT_EQ(received[0], expected);
  EXPECT_TRUE(collect(*guard, 1, milliseconds(200)).empty());
}

TEST_F(SingleInstanceTest, FiftySimultaneousLaterStartsAllArriveAndEndWithZero) {
  auto guard = first_start();
  ASSERT_NE(guard, nullptr);
  std::vector<pid_t> children;
  for (int i = 0; i < 50; ++i)
    children.push_back(later_start(profile_, start_with({"tel:" + std::to_string(i)})));
  const std::vector<HandOver> received = collect(*guard, children.size());
  for (pid_t child : children) EXPECT_EQ(exit_code_of(child), 0);
  std::set<std::string> links;
  for (const HandOver& hand_over : received) links.insert(hand_over.arguments.at(1));
  EXPECT_EQ(received.size(), 50u);
  EXPECT_EQ(links.size(), 50u);
}

TEST_F(SingleInstanceTest, SocketLeftByAKilledInstanceDoesNotBlockTheNextStart) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t crashed = in_child([this, &report]() -> int {
    auto acquired = SingleInstanceGuard::acquire(kIdentifier, profile_, start_with({}));
    const char listening = acquired.ok() && *acquired != nullptr ? 'L' : 'x';
    (void)write(report[1], &listening, 1);
    for (;;) pause();
  });
  char outcome = 0;
  ASSERT_EQ(read(report[0], &outcome, 1), 1);
  ASSERT_EQ(outcome, 'L');
  kill(crashed, SIGKILL);
  EXPECT_EQ(exit_code_of(crashed), 128 + SIGKILL);
  close(report[0]);
  close(report[1]);
  ASSERT_TRUE(std::filesystem::exists(socket_path()));

  auto guard = first_start();
  ASSERT_NE(guard, nullptr);
  const pid_t child = later_start(profile_, start_with({"tel:1"}));
  EXPECT_EQ(collect(*guard, 1).size(), 1u);
  EXPECT_EQ(exit_code_of(child), 0);
}

TEST_F(SingleInstanceTest, BadMessagesAreDroppedUnansweredAndTheNextHandOverArrives) {
  // A short time limit, so that the messages never finished are dropped soon.
  auto guard = first_start({.read_time = milliseconds(300)});
  ASSERT_NE(guard, nullptr);
  const std::string shape = R"({"args":["/p"],"cwd":"/"})";
  const std::vector<std::string> messages = {
      header(kMaxHandOverBody + 1) + std::string(64, 'x'),
      header(0),
      framed("not json"),
      framed(R"({"args":[1],"cwd":"/"})"),
      framed(R"({"args":["a"]})"),
      framed(R"("/")"),
      header(17) + shape,                                             // cut short
      header(static_cast<std::uint32_t>(shape.size()) + 10) + shape,  // never finished
      header(static_cast<std::uint32_t>(shape.size())).substr(0, 2),  // never finished
      "",                                                             // never starts
  };
  std::vector<int> clients;
  for (const std::string& message : messages) {
    clients.push_back(connect_raw());
    ASSERT_EQ(send(clients.back(), message.data(), message.size(), 0),
              static_cast<ssize_t>(message.size()));
  }
  // Dropped means closed: each client reads the end, and no answer before it.
  std::vector<pollfd> waiting;
  for (int client : clients) waiting.push_back({client, POLLIN, 0});
  const auto all_dropped = [&waiting] {
    return std::all_of(waiting.begin(), waiting.end(), [](pollfd& w) { return poll(&w, 1, 0); });
  };
  for (const auto deadline = Clock::now() + seconds(10);
       !all_dropped() && Clock::now() < deadline;) {
    EXPECT_TRUE(serve_for(*guard, 1, milliseconds(50)).hand_overs.empty());
  }
  for (int client : clients) {
    EXPECT_EQ(answer_on(client), 0) << "dropped without an answer";
    close(client);
  }

  const pid_t child = later_start(profile_, start_with({"tel:2"}));
  const std::vector<HandOver> received = collect(*guard, 1);
  EXPECT_EQ(exit_code_of(child), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].arguments.at(1), "tel:2");
}

// What becomes of a later start: the running instance confirms it, or,
// when that instance is ending, refuses it, and the start becomes the
// instance once the old one is gone, never before.
enum class Ending { never, before_the_start, while_the_start_waits };

struct LaterStartCase {
  const char* name;
  int stalled_peers;         // connected first, never sending a byte
  milliseconds write_after;  // the start's message follows its connection this late
  Ending ending;
  char outcome;  // 'H' handed over, 'I' became the instance
};

TEST_F(SingleInstanceTest, ALaterStartIsConfirmedOrBecomesTheInstanceAfterTheEndingOne) {
  const LaterStartCase cases[] = {
      {"confirmed hand-over", 0, milliseconds(0), Ending::never, 'H'},
      {"a peer that writes after 1.1 s is served", 0, milliseconds(1100), Ending::never, 'H'},
      {"300 stalled peers do not hold up a live one", 300, milliseconds(0), Ending::never, 'H'},
      {"the instance ended before the start came", 0, milliseconds(0), Ending::before_the_start,
       'I'},
      {"the instance began to end while the start waited to be accepted", 0, milliseconds(0),
       Ending::while_the_start_waits, 'I'},
      {"the instance began to end with stalled peers open", 300, milliseconds(0),
       Ending::before_the_start, 'I'},
  };
  for (const LaterStartCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto guard = first_start();
    ASSERT_NE(guard, nullptr);
    std::vector<int> stalled;
    for (int i = 0; i < c.stalled_peers; ++i) stalled.push_back(connect_raw());
    if (c.stalled_peers > 0) serve_for(*guard, 1, milliseconds(100));  // accepted, all of them
    if (c.ending == Ending::before_the_start) guard->refuse_later_starts();

    const HandOver mine = start_with({"tel:7"}, "/home/user/work", "token-7");
    ReportingChild start = c.write_after > milliseconds(0)
                               ? slow_peer(socket_path(), mine, c.write_after)
                               : reporting_start(profile_, mine);
    if (c.ending == Ending::while_the_start_waits) {
      ASSERT_TRUE(readable(guard->ready_fd(), seconds(10))) << "the start never connected";
      guard->refuse_later_starts();
    }

    if (c.outcome == 'H') {
      const Served served = serve_for(*guard, 1, seconds(20));
      ASSERT_EQ(served.hand_overs.size(), 1u);
      EXPECT_EQ(served.hand_overs[0], mine);
      EXPECT_EQ(report_of(start, seconds(20)), 'H');
      // serve() reads what has come and returns: it never waits on a peer.
      EXPECT_LT(served.longest_serve, milliseconds(500));
      for (int peer : stalled) EXPECT_EQ(answer_on(peer), -1) << "still open, unanswered";
    } else {
      EXPECT_TRUE(serve_for(*guard, 1, milliseconds(300)).hand_overs.empty());
      EXPECT_EQ(report_of(start, milliseconds(0)), 0) << "took over while the old one lived";
      for (int peer : stalled) EXPECT_EQ(answer_on(peer), kHandOverRefused);
      guard.reset();  // the old instance's process ends
      EXPECT_EQ(report_of(start, seconds(20)), 'I');
    }
    for (int peer : stalled) close(peer);
  }
}

TEST_F(SingleInstanceTest, TheStartThatEndsTheInstanceIsConfirmedAndEveryOneAfterItRefused) {
  auto guard = first_start();
  ASSERT_NE(guard, nullptr);
  // All whole or begun before the instance serves, so one serve() reads them.
  const int quit = connect_raw();
  send_message(quit, start_with({"--quit"}));
  const int behind = connect_raw();
  send_message(behind, start_with({"tel:8"}));
  const int half = connect_raw();
  ASSERT_EQ(send(half, "\0\0", 2, 0), 2);
  ASSERT_TRUE(readable(guard->ready_fd(), seconds(10)));

  std::vector<HandOver> delivered;
  guard->serve([&](HandOver hand_over) {
    delivered.push_back(std::move(hand_over));
    guard->refuse_later_starts();  // as the application's exit does
  });
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].arguments.at(1), "--quit");
  EXPECT_EQ(answer_on(quit), kHandOverConfirmed);
  EXPECT_EQ(answer_on(behind), kHandOverRefused);
  EXPECT_EQ(answer_on(half), kHandOverRefused);
  EXPECT_EQ(connect_to(socket_path()), -1) << "still listening";
  for (int fd : {quit, behind, half}) close(fd);
}

TEST_F(SingleInstanceTest, AStartWhoseInstanceDiesBeforeConfirmingBecomesTheInstance) {
  // An instance in a process of its own that never serves, killed once the
  // start's message waits in its socket.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t instance = in_child([this, &report]() -> int {
    auto acquired = SingleInstanceGuard::acquire(kIdentifier, profile_, start_with({}));
    if (!acquired.ok() || *acquired == nullptr) return 1;
    const char listening = 'L';
    (void)write(report[1], &listening, 1);
    pollfd waiting{(*acquired)->ready_fd(), POLLIN, 0};
    const char state = poll(&waiting, 1, 20'000) == 1 ? 'W' : 'x';
    (void)write(report[1], &state, 1);
    for (;;) pause();
  });
  close(report[1]);
  const auto state_of_instance = [&report] {
    char state = 0;
    return readable(report[0], seconds(20)) && read(report[0], &state, 1) == 1 ? state : '?';
  };
  const bool listening = state_of_instance() == 'L';
  std::optional<ReportingChild> start;
  if (listening) start = reporting_start(profile_, start_with({"tel:5"}));
  const bool waiting = listening && state_of_instance() == 'W';
  if (waiting) std::this_thread::sleep_for(milliseconds(200));  // its message sent, too
  kill(instance, SIGKILL);
  EXPECT_EQ(exit_code_of(instance), 128 + SIGKILL);
  close(report[0]);
  ASSERT_TRUE(waiting) << "the child never became the instance, or no start connected";
  EXPECT_EQ(report_of(*start, seconds(20)), 'I');
}

TEST_F(SingleInstanceTest, AStartNeitherConfirmedNorRefusedFailsAfterItsPatience) {
  auto guard = first_start();  // an instance that never serves: hung
  ASSERT_NE(guard, nullptr);
  ReportingChild start =
      reporting_start(profile_, start_with({"tel:9"}), {.patience = milliseconds(500)});
  EXPECT_EQ(report_of(start, seconds(20)), 'E');
}

TEST_F(SingleInstanceTest, RacingFirstStartsLeaveExactlyOneListener) {
  constexpr int kStarts = 4;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    int go[2];
    int report[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(report), 0);
    std::vector<pid_t> starts;
    for (int i = 0; i < kStarts; ++i) {
      starts.push_back(in_child([&] {
        close(go[1]);
        char signal = 0;
        (void)read(go[0], &signal, 1);  // returns when the parent closes its end
        auto acquired = SingleInstanceGuard::acquire(kIdentifier, profile_, start_with({}));
        if (!acquired.ok()) return 1;
        const char role = *acquired != nullptr ? 'L' : 'H';
        (void)write(report[1], &role, 1);
        if (*acquired != nullptr &&
            collect(**acquired, kStarts - 1, seconds(10)).size() != kStarts - 1) {
          return 2;
        }
        return 0;
      }));
    }
    close(go[0]);
    close(go[1]);
    close(report[1]);
    std::string roles;
    char role = 0;
    while (read(report[0], &role, 1) == 1) roles += role;
    close(report[0]);
    for (pid_t start : starts) EXPECT_EQ(exit_code_of(start), 0);
    EXPECT_EQ(std::count(roles.begin(), roles.end(), 'L'), 1) << roles;
    EXPECT_EQ(roles.size(), static_cast<std::size_t>(kStarts));
  }
}

TEST_F(SingleInstanceTest, EveryStartOnAProfileFindsTheSameGuardWhateverItsEnvironment) {
  // Runtime-folder variables and folders others made in /tmp play no part.
  const std::string old_fallback =
      "/tmp/" + std::string(kIdentifier) + "-" + std::to_string(geteuid());
  const bool made_old_fallback = mkdir(old_fallback.c_str(), 0777) == 0;
  auto guard = first_start();
  ASSERT_NE(guard, nullptr);
  for (const char* runtime : {"", "/nonexistent", "/tmp"}) {
    SCOPED_TRACE(runtime);
    if (runtime[0] == '\0') {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", runtime, 1);
    }
    const pid_t child = later_start(profile_, start_with({"tel:9"}));
    EXPECT_EQ(collect(*guard, 1).size(), 1u);
    EXPECT_EQ(exit_code_of(child), 0);
  }
  if (made_old_fallback) rmdir(old_fallback.c_str());

  // Another profile has a guard of its own; a profile reached through a link
  // is the same one.
  const std::filesystem::path link = home_ / "profile-link";
  std::filesystem::create_directory_symlink(profile_, link);
  EXPECT_EQ(instance_paths(kIdentifier, link)->socket, socket_path());
  EXPECT_NE(instance_paths(kIdentifier, home_ / "other")->socket, socket_path());
}

TEST_F(SingleInstanceTest, WithoutAPrivateRuntimeFolderTheProfileFolderHoldsTheGuard) {
  const std::string runtime = "/run/user/" + std::to_string(geteuid());
  struct stat existing {};
  if (lstat(runtime.c_str(), &existing) == 0) {
    GTEST_SKIP() << runtime << " exists: the guard lives there";
  }
  // As root a test can play another user who made the runtime folder first.
  bool planted = false;
  if (geteuid() == 0) {
    (void)mkdir("/run/user", 0755);
    planted = mkdir(runtime.c_str(), 0700) == 0 && chown(runtime.c_str(), 65534, 65534) == 0;
  }
  {
    auto guard = first_start();
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(socket_path().rfind(profile_.string() + "/", 0), 0u) << socket_path();
    struct stat folder {};
    ASSERT_EQ(stat(profile_.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
  }
  if (planted) rmdir(runtime.c_str());

  // A profile folder others may write in, or someone else's, is refused.
  ASSERT_EQ(chmod(profile_.c_str(), 0777), 0);
  EXPECT_FALSE(SingleInstanceGuard::acquire(kIdentifier, profile_, start_with({})).ok());
}

}  // namespace
}  // namespace velunor::host::qt
