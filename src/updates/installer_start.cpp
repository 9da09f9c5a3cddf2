#include "updates/installer_start.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "install_update/arguments.h"
#include "updates/own_executable.h"

extern char** environ;

namespace velunor::updates {
namespace {

std::string system_error(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Arguments as execve wants them, built before forking: after fork only
// async-signal-safe calls are allowed in a threaded process.
class Argv {
 public:
  explicit Argv(std::vector<std::string> words) : words_(std::move(words)) {
    for (std::string& word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

// The child's wait status; -1 when it could not be learned.
int wait_for_child(pid_t child) {
  int status = -1;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Blocks until the process behind `pidfd` (or, without one, `pid`) is gone.
void wait_for_exit(int pidfd, pid_t pid) {
  if (pidfd >= 0) {
    pollfd watched{pidfd, POLLIN, 0};
    while (poll(&watched, 1, -1) < 0 && errno == EINTR) {
    }
    return;
  }
  const timespec tick{0, 100'000'000};
  for (int i = 0; i < 600 && kill(pid, 0) == 0; ++i) nanosleep(&tick, nullptr);
}

// The detached grandchild's whole life; never returns.
[[noreturn]] void run_detached(const Argv& installer, const Argv& restart, const char* package_file,
                               int app_pidfd, pid_t app_pid) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Nothing of the application's (its instance socket, its display) may
  // live on in the installer or in the application it starts again.
  int pidfd = -1;
  if (app_pidfd >= 0 && dup2(app_pidfd, 3) == 3) pidfd = 3;
  syscall(SYS_close_range, pidfd == 3 ? 4U : 3U, ~0U, 0U);

  const pid_t child = fork();
  if (child == 0) {
    if (pidfd >= 0) close(pidfd);
    execve(installer.get()[0], installer.get(), environ);
    _exit(127);
  }
  // Installed: the kept package has served. Otherwise (authorisation
  // refused or cancelled, package refused) it stays for the next start.
  if (child > 0) {
    const int status = wait_for_child(child);
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) unlink(package_file);
  }
  wait_for_exit(pidfd, app_pid);
  if (pidfd >= 0) close(pidfd);
  execve(restart.get()[0], restart.get(), environ);
  _exit(127);
}

}  // namespace

Status start_detached_installer(const InstallerSettings& settings, const UpdateRecord& record,
                                const std::filesystem::path& package_file) {
  if (settings.helper.empty()) return make_error("no installer helper is configured");
  std::vector<std::string> installer_words;
  if (!settings.elevate_with.empty() && geteuid() != 0) {
    installer_words.push_back(settings.elevate_with);
  }
  installer_words.insert(installer_words.end(),
                         {settings.helper, record.version, record.platform_key, record.signature,
                          package_file.string()});
  static_assert(install_update::kArgumentCount == 4);
  const std::string restart_program =
      settings.restart_program.empty() ? own_executable().string() : settings.restart_program;
  if (restart_program.empty()) return make_error("cannot find this program's executable");
  if (access(installer_words.front().c_str(), X_OK) != 0) {
    return make_error(system_error("cannot start " + installer_words.front()));
  }
  const Argv installer(std::move(installer_words));
  const Argv restart({restart_program});
  const std::string file = package_file.string();
  const pid_t app_pid = getpid();
  const int app_pidfd = static_cast<int>(syscall(SYS_pidfd_open, app_pid, 0U));

  const pid_t child = fork();
  if (child < 0) {
    if (app_pidfd >= 0) close(app_pidfd);
    return make_error(system_error("cannot start the installer"));
  }
  if (child == 0) {
    // A new session, then a grandchild that init adopts: it outlives this
    // process and is no child of it.
    setsid();
    if (fork() == 0) {
      run_detached(installer, restart, file.c_str(), app_pidfd, app_pid);
    }
    _exit(0);
  }
  if (app_pidfd >= 0) close(app_pidfd);
  wait_for_child(child);
  return {};
}

}  // namespace velunor::updates
