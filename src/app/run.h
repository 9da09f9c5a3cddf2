#pragma once

#include "host/host.h"

namespace velunor::app {

// Assembles the host in its fixed order and hands the process to its event
// loop for good. A failed build ends the process with the fatal message.
[[noreturn]] void run(host::HostBuilder& builder);

}  // namespace velunor::app
