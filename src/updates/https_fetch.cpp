#include "updates/https_fetch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "config/config.h"
#include "fetch/arguments.h"
#include "updates/own_executable.h"

extern char** environ;

namespace velunor::updates {
namespace {

// The most of the helper's error text that is kept.
constexpr std::size_t kErrorTextCap = 4096;
// How often a running transfer looks at the stop flag.
constexpr int kStopPollMs = 100;
// Past the transfer's own overall time-out, the helper is ended.
constexpr std::chrono::seconds kHelperGrace{30};

std::string text_of(std::string_view view) {
  return std::string(view);
}

// Beside this executable (the build folder), or where the package puts it.
std::filesystem::path helper_path() {
  const std::filesystem::path executable = own_executable();
  if (executable.empty()) return {};
  const std::filesystem::path folder = executable.parent_path();
  const std::filesystem::path name = text_of(fetch::kHelperName);
  for (const std::filesystem::path& candidate :
       {folder / name, folder.parent_path() / "libexec" / "velunor-portal" / name}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::vector<std::string> helper_words(const std::filesystem::path& helper,
                                      const FetchRequest& request) {
  const TransferLimits& limits = *request.limits;
  std::vector<std::string> words = {
      helper.string(),
      text_of(fetch::kUrl) + request.url,
      text_of(fetch::kAccept) + request.accept,
      text_of(fetch::kUserAgent) + text_of(config::kProductName) + "/" + text_of(config::kVersion),
      text_of(fetch::kCap) + std::to_string(request.cap),
      text_of(fetch::kConnectTimeoutMs) + std::to_string(limits.connect_timeout.count()),
      text_of(fetch::kStallBytesPerSecond) + std::to_string(limits.stall_bytes_per_second),
      text_of(fetch::kStallSeconds) + std::to_string(limits.stall_time.count()),
      text_of(fetch::kTotalSeconds) + std::to_string(limits.total_timeout.count()),
  };
  if (!limits.ca_file.empty()) words.push_back(text_of(fetch::kCaFile) + limits.ca_file);
  return words;
}

// The helper's wait status; nullopt when it could not be learned.
std::optional<int> reap(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

// The helper's error line as one line of at most kErrorTextCap bytes.
std::string one_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

class PipeEnd {
 public:
  PipeEnd() = default;
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;
  ~PipeEnd() { close_now(); }
  int get() const { return fd_; }
  void reset(int fd) {
    close_now();
    fd_ = fd;
  }
  void close_now() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  PipeEnd read;
  PipeEnd write;
};

Status make_pipe(Pipe& into) {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) {
    return make_error(std::string("cannot start the download helper: ") + std::strerror(errno));
  }
  into.read.reset(ends[0]);
  into.write.reset(ends[1]);
  return {};
}

// Starts the helper with its output and error text on the two pipes, no
// input, none of this process's other files and default signal handling.
Result<pid_t> start_helper(const std::vector<std::string>& words, const Pipe& output,
                           const Pipe& errors) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output.write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors.write.get(), STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // The web engine ignores SIGPIPE; ignored signals would stay so.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  const int failed = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    return make_error("cannot start " + words[0] + ": " + std::strerror(failed));
  }
  return child;
}

std::string describe_end(const std::optional<int>& status) {
  if (!status) return "its outcome is unknown";
  if (WIFEXITED(*status)) return "it ended with status " + std::to_string(WEXITSTATUS(*status));
  if (WIFSIGNALED(*status)) return "it was ended by signal " + std::to_string(WTERMSIG(*status));
  return "it ended abnormally";
}

}  // namespace

Result<Bytes> fetch_https(const FetchRequest& request) {
  if (!request.url.starts_with("https://")) {
    return make_error("refused to fetch " + request.url + ": only https is allowed");
  }
  const std::filesystem::path helper = helper_path();
  if (helper.empty()) {
    return make_error("the download helper " + text_of(fetch::kHelperName) +
                      " is not installed with this program");
  }
  Pipe output;
  Pipe errors;
  if (auto made = make_pipe(output); !made) return make_error(made.error());
  if (auto made = make_pipe(errors); !made) return make_error(made.error());
  auto child = start_helper(helper_words(helper, request), output, errors);
  output.write.close_now();
  errors.write.close_now();
  if (!child) return make_error(child.error());

  const auto deadline =
      std::chrono::steady_clock::now() + request.limits->total_timeout + kHelperGrace;
  Bytes body;
  std::string error_text;
  bool over_cap = false;
  bool stopped = false;
  bool overdue = false;
  std::string unreadable;  // why the helper's output could not be read
  std::array<PipeEnd*, 2> ends{&output.read, &errors.read};
  std::array<char, 65536> buffer{};
  while (ends[0]->get() >= 0 || ends[1]->get() >= 0) {
    if (request.stop != nullptr && request.stop->load()) {
      stopped = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      overdue = true;
      break;
    }
    std::array<pollfd, 2> watched{pollfd{ends[0]->get(), POLLIN, 0},
                                  pollfd{ends[1]->get(), POLLIN, 0}};
    if (poll(watched.data(), watched.size(), kStopPollMs) < 0 && errno != EINTR) {
      unreadable = std::strerror(errno);
      break;
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      const ssize_t length = read(watched[i].fd, buffer.data(), buffer.size());
      if (length < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (length <= 0) {
        ends[i]->close_now();
        continue;
      }
      const auto* begin = buffer.data();
      const auto* end = begin + length;
      if (i == 0) {
        if (body.size() + static_cast<std::size_t>(length) > request.cap) {
          over_cap = true;
          break;
        }
        body.insert(body.end(), begin, end);
      } else if (error_text.size() < kErrorTextCap) {
        error_text.append(begin, std::min(end, begin + (kErrorTextCap - error_text.size())));
      }
    }
    if (over_cap) break;
  }
  output.read.close_now();
  errors.read.close_now();
  if (stopped || over_cap || overdue || !unreadable.empty()) kill(*child, SIGKILL);
  const std::optional<int> status = reap(*child);

  if (over_cap) {
    return make_error(request.url + " is larger than " + std::to_string(request.cap) + " bytes");
  }
  if (stopped) return make_error("fetching " + request.url + " failed: stopped");
  if (overdue) return make_error("fetching " + request.url + " failed: no end in time");
  if (!unreadable.empty()) {
    return make_error("fetching " + request.url +
                      " failed: the download helper's output could not be read: " + unreadable);
  }
  if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return body;
  std::string reason = one_line(std::move(error_text));
  if (!reason.empty()) return make_error(reason);
  return make_error("fetching " + request.url + " failed: the download helper failed, " +
                    describe_end(status));
}

}  // namespace velunor::updates
