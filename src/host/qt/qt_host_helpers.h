#pragma once

// Small helpers shared by the Qt host's source files.

#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QWebEngineScript>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.h"
#include "config/config.h"
#include "host/host.h"

namespace velunor::host::qt {

inline QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::filesystem::path xdg_folder(const char* variable, const char* fallback_below_home) {
  const char* value = std::getenv(variable);
  std::filesystem::path base;
  if (value != nullptr && value[0] == '/') {
    base = value;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home != nullptr ? home : "/tmp") / fallback_below_home;
  }
  return base / std::string(config::kIdentifier);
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

// A screen in physical pixels; its work area is what the window manager
// leaves free of panels.
inline Monitor monitor_of(const QScreen& screen) {
  const qreal scale = screen.devicePixelRatio();
  Monitor monitor;
  monitor.name = screen.name().toStdString();
  monitor.position = physical(screen.geometry().topLeft(), scale);
  monitor.size = physical(screen.geometry().size(), scale);
  monitor.work_area_position = physical(screen.availableGeometry().topLeft(), scale);
  monitor.work_area_size = physical(screen.availableGeometry().size(), scale);
  monitor.scale_factor = scale;
  monitor.primary = &screen == QGuiApplication::primaryScreen();
  return monitor;
}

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
