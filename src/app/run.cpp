#include "app/run.h"

#include <cstdio>
#include <cstdlib>

#include "app/command_handler.h"
#include "app/phone_links.h"
#include "app/setup.h"

namespace velunor::app {

void run(host::HostBuilder& builder) {
  // Lives until the process ends: the event loop never returns here.
  SharedState state;
  builder.register_single_instance([&state](host::Host& host, std::vector<std::string> arguments,
                                            std::string working_directory) {
    on_second_instance(AppHandle{host, state}, arguments, working_directory);
  });
  builder.register_window_state_store({".window-state.json", {"toast"}});
  builder.register_external_opener();
  builder.register_updater();
  builder.register_command_handler(make_command_handler(state));
  builder.register_setup([&state](host::Host& host) { return setup(AppHandle{host, state}); });
  auto built = builder.build();
  if (!built) {
    std::fprintf(stderr, "Velunor could not start: %s\n", built.error().c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  builder.run_event_loop();
  std::abort();  // the event loop ends the process itself
}

}  // namespace velunor::app
