#pragma once

// An updater that answers what the test sets and counts what it was asked.

#include <functional>
#include <optional>
#include <string>

#include "updates/updater.h"

namespace velunor::testing {

class FakeUpdater final : public updates::Updater {
 public:
  // What check answers: a record, nothing newer, or an error text.
  std::optional<updates::UpdateRecord> offered;
  std::optional<std::string> check_error;
  std::optional<std::string> download_error;
  std::optional<std::string> install_error;
  updates::Bytes installer = {'d', 'e', 'b'};

  int checks = 0;
  int downloads = 0;
  int installs = 0;
  std::optional<updates::Bytes> installed_bytes;
  // Runs inside install, as the real one's clean-up before exit would.
  std::function<void()> on_install;

  Result<std::optional<updates::UpdateRecord>> check() override {
    ++checks;
    if (check_error) return make_error(*check_error);
    return offered;
  }
  Result<updates::Bytes> download(const updates::UpdateRecord& /*record*/) override {
    ++downloads;
    if (download_error) return make_error(*download_error);
    return installer;
  }
  Status install(const updates::UpdateRecord& /*record*/, const updates::Bytes& bytes) override {
    ++installs;
    installed_bytes = bytes;
    if (on_install) on_install();
    if (install_error) return make_error(*install_error);
    return {};
  }
};

}  // namespace velunor::testing
