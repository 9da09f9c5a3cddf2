#include "host/qt/termination_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace velunor::host::qt {
namespace {

// The write end of the self-pipe: the one thing a signal handler may touch.
int signal_pipe_write_end = -1;

void write_signal_byte(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(signal_pipe_write_end, &byte, 1);
}

}  // namespace

void on_termination_signal(std::function<void()> handler) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  signal_pipe_write_end = fds[0];
  auto* notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd = fds[1], handler] {
    char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(fd, &byte, 1);
    handler();
  });
  reclaim_termination_signals();
}

void reclaim_termination_signals() {
  if (signal_pipe_write_end < 0) return;
  struct sigaction action {};
  action.sa_handler = write_signal_byte;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace velunor::host::qt
