#pragma once

#include <QApplication>
#include <memory>
#include <optional>
#include <vector>

#include "host/host.h"
#include "host/qt/qt_host.h"
#include "host/qt/single_instance.h"

namespace velunor::host::qt {

class QtHostBuilder final : public HostBuilder {
 public:
  QtHostBuilder(int argc, char** argv);
  ~QtHostBuilder() override;

  void register_single_instance(SecondInstanceHandler handler) override;
  void register_window_state_store(WindowStateStoreOptions options) override;
  void register_external_opener() override;
  void register_updater() override;
  void register_command_handler(CommandHandler handler) override;
  void register_setup(std::function<Status(Host& host)> setup) override;
  Result<Host*> build() override;
  [[noreturn]] void run_event_loop() override;

 private:
  // After the set-up step, so that later starts find the main window.
  void listen_for_later_starts();

  int argc_;
  char** argv_;
  QtHostSettings settings_;
  std::function<Status(Host& host)> setup_;
  SecondInstanceHandler second_instance_handler_;
  std::unique_ptr<SingleInstanceGuard> single_instance_;
  std::unique_ptr<QApplication> application_;
  std::unique_ptr<QtHost> host_;
};

}  // namespace velunor::host::qt
