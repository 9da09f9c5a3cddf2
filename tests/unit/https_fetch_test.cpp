// The updater's side of a download: the helper program does the transfer,
// and a transfer given up from another thread ends at once, helper and all.

#include "updates/https_fetch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace velunor::updates {
namespace {

// A listening socket that never accepts: connections complete and then hear
// nothing, as from a host that hangs.
class SilentHost {
 public:
  SilentHost() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (bind(fd_, generic, length) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, generic, &length) != 0) {
      ADD_FAILURE() << "no local socket";
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentHost() { close(fd_); }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/latest.json"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(HttpsFetch, OnlyHttpsIsFetched) {
  const TransferLimits limits;
  auto fetched = fetch_https({"http://127.0.0.1:1/latest.json", "application/json", 1024, &limits});
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(),
            "refused to fetch http://127.0.0.1:1/latest.json: only https is allowed");
}

TEST(HttpsFetch, AStopEndsAHangingTransferAtOnceAndLeavesNoHelper) {
  const SilentHost host;
  TransferLimits limits;  // the product's: a hang would last half a minute
  std::atomic<bool> stop = false;
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  const auto started = std::chrono::steady_clock::now();
  auto fetched = fetch_https({host.url(), "application/json", 1024, &limits, &stop});
  const auto took = std::chrono::steady_clock::now() - started;
  stopper.join();
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(), "fetching " + host.url() + " failed: stopped");
  EXPECT_LT(took, std::chrono::seconds(3));
  // The helper was reaped: this process has no child left.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace
}  // namespace velunor::updates
