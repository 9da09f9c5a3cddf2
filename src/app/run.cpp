#include "app/run.h"

#include <cstdio>
#include <cstdlib>

#include "app/setup.h"

namespace velunor::app {

void run(host::HostBuilder& builder) {
  builder.register_window_state_store({".window-state.json", {"toast"}});
  builder.register_external_opener();
  builder.register_setup([](host::Host& host) { return setup(AppHandle{host}); });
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
