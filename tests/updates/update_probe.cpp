// One pass of the update task with the real updater, for the update tests:
//   update_probe <endpoint> <ca-file> <public-key-base64> <installer-cap> <cache-folder>
//                [<installer-helper> <restart-program>]
// The pass's own output goes to the standard error; the standard output
// then says what the pass stored and what the title bar received. With an
// installer helper, a stored update is then installed as the install
// command does (without an authorisation program): the helper runs
// detached, and the restart program once this process has ended.

#include <cstdio>
#include <string>

#include "fake_host.h"
#include "updates/release_updater.h"
#include "updates/update_task.h"

int main(int argc, char** argv) {
  using namespace velunor;
  if (argc != 6 && argc != 8) {
    std::fprintf(stderr,
                 "usage: update_probe <endpoint> <ca-file> <public-key> <installer-cap> "
                 "<cache-folder> [<installer-helper> <restart-program>]\n");
    return 2;
  }
  updates::UpdateSettings settings;
  settings.endpoint = argv[1];
  settings.limits.ca_file = argv[2];
  settings.public_key = argv[3];
  settings.installer_cap = std::stoul(argv[4]);
  settings.cache_folder = argv[5];
  if (argc == 8) {
    settings.installer.helper = argv[6];
    settings.installer.restart_program = argv[7];
  }
  settings.package_name = "velunor-portal";
  settings.running_version = "0.3.1";
  settings.platform_keys = {"linux-x86_64-deb", "linux-x86_64"};
  settings.limits.connect_timeout = std::chrono::seconds(2);
  settings.limits.stall_bytes_per_second = 1;
  settings.limits.stall_time = std::chrono::seconds(2);
  settings.limits.total_timeout = std::chrono::seconds(10);
  updates::ReleaseUpdater updater(settings, nullptr);

  testing::FakeHost host;
  host.views["main-bar"] = {};
  host.other_updater = &updater;
  app::SharedState state;
  updates::run_update_pass(app::AppHandle{host, state});

  const auto waiting = state.pending_update.take();
  if (waiting) {
    std::printf("stored %s %zu bytes\n", waiting->record.version.c_str(),
                waiting->installer.size());
  } else {
    std::printf("nothing stored\n");
  }
  for (const std::string& script : host.scripts_in("main-bar"))
    std::printf("bar %s\n", script.c_str());
  if (waiting && argc == 8) {
    std::fflush(stdout);  // before the installer's process is forked
    const Status started = updater.install(waiting->record, waiting->installer);
    std::printf("%s\n",
                started ? "installer started" : ("install failed: " + started.error()).c_str());
  }
  std::fflush(stdout);
  return 0;
}
