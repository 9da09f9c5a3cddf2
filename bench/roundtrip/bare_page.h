#pragma once

// The yardstick: the same title bar page with the same script API over the
// same kind of endpoint, whose calls are answered null at once, with no
// access check and no command handler in between.

#include <QWebEngineProfile>
#include <QWebEngineView>
#include <functional>
#include <memory>

namespace velunor::bench {

class BarePage {
 public:
  // `on_call` runs as each call arrives, before its answer goes out.
  explicit BarePage(std::function<void()> on_call);
  BarePage(const BarePage&) = delete;
  BarePage& operator=(const BarePage&) = delete;

  QWebEngineView& view() { return *view_; }

 private:
  // Declared first: the profile must outlive the view and its page.
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<QWebEngineView> view_;
};

}  // namespace velunor::bench
