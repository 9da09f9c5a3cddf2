#pragma once

// Engine switches the program needs, added to the user's own
// (QTWEBENGINE_CHROMIUM_FLAGS) while the engine starts:
// - the feature IntensiveWakeUpThrottling off: after five minutes hidden the
//   engine otherwise wakes a page's chained timers once a minute, and the
//   portal hidden in the tray must keep polling, and ring, on time. The
//   engine has no such switch per page, so pop-outs keep their timers too.

#include <QByteArray>
#include <optional>
#include <string>
#include <string_view>

namespace velunor::host::qt {

inline constexpr std::string_view kEngineFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

// `flags` with the feature added to the last --disable-features list (the
// only one the engine reads), or with such a list of its own.
std::string with_feature_disabled(std::string_view flags, std::string_view feature);

// Sets the variable for as long as it lives, then puts the user's value back,
// so that what the program starts (the desktop's opener, a browser) gets
// the user's own. Made around the first profile's creation, which starts
// the engine.
class EngineSwitches {
 public:
  EngineSwitches();
  ~EngineSwitches();
  EngineSwitches(const EngineSwitches&) = delete;
  EngineSwitches& operator=(const EngineSwitches&) = delete;

 private:
  std::optional<QByteArray> users_;
};

}  // namespace velunor::host::qt
