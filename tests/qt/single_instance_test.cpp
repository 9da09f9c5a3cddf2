// The single-instance guard with real processes: first and later starts,
// crashes, races and bad messages on the socket.

#include "host/qt/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "host/qt/runtime_folder.h"

namespace velunor::host::qt {
namespace {

using Clock = std::chrono::steady_clock;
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

// A later start as a child process: 0 when it found a running instance.
pid_t later_start(const std::filesystem::path& profile, const HandOver& mine) {
  return in_child([&profile, &mine] {
    auto acquired = SingleInstanceGuard::acquire(kIdentifier, profile, mine);
    return acquired.ok() && *acquired == nullptr ? 0 : 1;
  });
}

std::vector<HandOver> collect(SingleInstanceGuard& guard, std::size_t count,
                              seconds patience = seconds(20)) {
  std::vector<HandOver> received;
  const auto deadline = Clock::now() + patience;
  while (received.size() < count && Clock::now() < deadline) {
    pollfd waiting{guard.listening_fd(), POLLIN, 0};
    if (poll(&waiting, 1, 100) <= 0) continue;
    for (HandOver& hand_over : guard.accept_pending()) received.push_back(std::move(hand_over));
  }
  return received;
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

  std::unique_ptr<SingleInstanceGuard> first_start() {
    auto acquired = SingleInstanceGuard::acquire(kIdentifier, profile_, start_with({}));
    EXPECT_TRUE(acquired.ok()) << (acquired.ok() ? "" : acquired.error());
    return acquired.ok() ? std::move(*acquired) : nullptr;
  }

  std::string socket_path() { return instance_paths(kIdentifier, profile_)->socket; }

  int connect_raw() {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket_path();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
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
  EXPECT_TRUE(guard->accept_pending().empty());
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
  auto guard = first_start();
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
  };
  std::vector<int> clients;
  for (const std::string& message : messages) {
    clients.push_back(connect_raw());
    ASSERT_EQ(send(clients.back(), message.data(), message.size(), 0),
              static_cast<ssize_t>(message.size()));
  }
  const auto started = Clock::now();
  EXPECT_TRUE(guard->accept_pending().empty());
  EXPECT_LT(Clock::now() - started, seconds(3));
  for (int client : clients) {
    char answer = 0;
    EXPECT_LE(recv(client, &answer, 1, 0), 0) << "dropped without an acknowledgement";
    close(client);
  }

  const pid_t child = later_start(profile_, start_with({"tel:2"}));
  const std::vector<HandOver> received = collect(*guard, 1);
  EXPECT_EQ(exit_code_of(child), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].arguments.at(1), "tel:2");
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
