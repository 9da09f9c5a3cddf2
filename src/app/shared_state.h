#pragma once

#include "bridge/main_page.h"
#include "popouts/popouts.h"
#include "toast/toast_page.h"
#include "updates/pending_update.h"

namespace velunor::app {

// The shared state objects: one of each per process, created empty at
// start-up in the order of the members, kept until exit, and changed only
// under their own locks.
struct SharedState {
  updates::PendingUpdate pending_update;
  bridge::MainPage main_page;
  popouts::Popouts popouts;
  toast::ToastPage toast_page;
};

}  // namespace velunor::app
