#pragma once

// Phone links ("tel:" and "callto:") on a start's command line, and bringing
// windows to the front.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"

namespace velunor::app {

// The number of the first argument after the program path that carries a
// phone link: only "0"-"9" and "+", never empty.
std::optional<std::string> phone_number_from_args(const std::vector<std::string>& arguments);

// "--quit" after the program path: the desktop entry's "Afsluiten" action.
bool quit_requested(const std::vector<std::string>& arguments);

// With a phone link: shows the main window and sends the portal a dial event.
// Without one: touches nothing.
void dial_from_args(AppHandle app, const std::vector<std::string>& arguments);

// A later start handed over its arguments; its working directory is unused.
// The start counts as taken over once this returns. "--quit" ends the running
// instance, which from then on refuses later starts: they wait for it to end
// and become the instance themselves.
void on_second_instance(AppHandle app, const std::vector<std::string>& arguments,
                        const std::string& working_directory);

void show_main_window(AppHandle app);
// Un-minimises, shows and focuses; each refusal is ignored.
void bring_to_front(host::Host& host, std::string_view window);

}  // namespace velunor::app
