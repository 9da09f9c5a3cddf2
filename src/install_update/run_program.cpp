#include "install_update/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velunor::install_update {
namespace {

constexpr std::size_t kOutputCap = 64 * 1024;

std::vector<std::string> environment_of(const ProgramRun& run) {
  std::vector<std::string> variables = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                        "DEBIAN_FRONTEND=noninteractive"};
  for (const std::string& name : run.passed_variables) {
    if (const char* value = std::getenv(name.c_str()); value != nullptr) {
      variables.push_back(name + "=" + value);
    }
  }
  return variables;
}

std::vector<char*> pointers_to(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string describe(int status) {
  if (WIFEXITED(status)) return "it ended with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "it was ended by signal " + std::to_string(WTERMSIG(status));
  return "it ended abnormally";
}

}  // namespace

Result<ProgramEnd> run_program(const ProgramRun& run) {
  if (run.words.empty()) return make_error("no program to run");
  std::vector<std::string> words = run.words;
  std::vector<std::string> environment = environment_of(run);
  const std::vector<char*> argv = pointers_to(words);
  const std::vector<char*> envp = pointers_to(environment);

  std::array<int, 2> output{-1, -1};
  if (run.capture_output && pipe2(output.data(), O_CLOEXEC) != 0) {
    return make_error(std::string("cannot run ") + words[0] + ": " + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (run.capture_output) {
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t child = -1;
  const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (output[1] >= 0) close(output[1]);
  if (failed != 0) {
    if (output[0] >= 0) close(output[0]);
    return make_error(std::string("cannot run ") + words[0] + ": " + std::strerror(failed));
  }
  ProgramEnd end;
  if (output[0] >= 0) {
    std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t length = read(output[0], buffer.data(), buffer.size());
      if (length < 0 && errno == EINTR) continue;
      if (length <= 0) break;
      const std::size_t room = kOutputCap - std::min(kOutputCap, end.output.size());
      end.output.append(buffer.data(), std::min(room, static_cast<std::size_t>(length)));
    }
    close(output[0]);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return make_error(std::string("lost ") + words[0] + ": " + std::strerror(errno));
  }
  end.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  end.description = describe(status);
  return end;
}

}  // namespace velunor::install_update
