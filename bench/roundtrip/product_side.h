#pragma once

// The application's side of the bench: its shared state, its command handler
// wired as the application wires it, and its main portal window. Kept out of
// Qt's headers, whose `emit` keyword macro would eat a method of that name in
// the application's own headers.

#include <memory>
#include <string>

#include "common/result.h"
#include "host/host.h"

namespace velunor::app {
struct SharedState;
}

namespace velunor::bench {

class ProductSide {
 public:
  ProductSide();
  ~ProductSide();
  ProductSide(const ProductSide&) = delete;
  ProductSide& operator=(const ProductSide&) = delete;

  host::CommandHandler command_handler();
  // The main window with its title bar and portal page views.
  Status build_main_window(host::Host& host);

 private:
  std::unique_ptr<app::SharedState> state_;
};

// What the main window's title bar view is given, for the yardstick page.
std::string main_bar_startup_script();
double title_bar_height();

}  // namespace velunor::bench
