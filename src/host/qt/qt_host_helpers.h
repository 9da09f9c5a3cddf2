#pragma once

// Small helpers shared by the Qt host's source files.

#include <QPoint>
#include <QSize>

class QScreen;
#include <QString>
#include <QWebEngineScript>
#include <QtGlobal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.h"
#include "config/config.h"
#include "host/home_folder.h"
#include "host/host.h"

namespace velunor::host::qt {

// The longest that what gives way to the portal's first page waits for it:
// a hidden window's native window and page, the tray icon.
inline constexpr int kGiveWayLatestMs = 1500;

inline QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt reads "[*]" in a window title as its unsaved-changes marker and drops
// it; "[*][*]" shows one literal "[*]".
inline QString literal_window_title(std::string_view title) {
  return to_qstring(title).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// This program's folder in an XDG base folder. The builder refuses to start
// without a home folder, so there always is one here.
inline std::filesystem::path xdg_folder(const char* variable, const char* fallback_below_home) {
  const auto base = host::xdg_base_folder(variable, fallback_below_home);
  if (!base) qFatal("%s", base.error().c_str());
  return *base / std::string(config::kIdentifier);
}

inline Error no_window(std::string_view label) {
  return make_error("window not found: " + std::string(label));
}

inline Error no_view(std::string_view label) {
  return make_error("view not found: " + std::string(label));
}

inline PhysicalSize physical(const QSize& logical, qreal scale) {
  return {static_cast<std::uint32_t>(std::lround(logical.width() * scale)),
          static_cast<std::uint32_t>(std::lround(logical.height() * scale))};
}

inline PhysicalPosition physical(const QPoint& logical, qreal scale) {
  return {static_cast<std::int32_t>(std::lround(logical.x() * scale)),
          static_cast<std::int32_t>(std::lround(logical.y() * scale))};
}

// A screen in physical pixels, as the platform reports it: Qt's logical
// screen sizes are rounded at fractional scales and cannot be turned back
// into exact pixels. Its work area is what the window manager leaves free of
// panels.
Monitor monitor_of(const QScreen& screen);

inline QWebEngineScript startup_script(const std::string& source) {
  QWebEngineScript script;
  script.setName("velunor-startup");
  script.setSourceCode(QString::fromStdString(source));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

inline std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velunor::host::qt
