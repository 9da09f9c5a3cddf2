#pragma once

// The installer helper's settings, compiled into each build of it: the
// product's in config/updater/install_update_settings.cpp; test builds link
// their own, with the test key and a stand-in package manager.

#include "install_update/install_settings.h"

namespace velunor::config {

install_update::InstallSettings install_update_settings();

}  // namespace velunor::config
