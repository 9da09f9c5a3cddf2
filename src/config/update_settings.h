#pragma once

// The updater's settings, compiled into each executable: the product's in
// config/updater/product_settings.cpp; a test executable links its own, with
// a local endpoint, a test certificate authority and a test key.

#include "updates/update_settings.h"

namespace velunor::config {

updates::UpdateSettings packaged_update_settings();

}  // namespace velunor::config
