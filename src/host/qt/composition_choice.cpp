#include "host/qt/composition_choice.h"

#include <unistd.h>

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace velunor::host::qt {
namespace {

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool can_open(const std::filesystem::path& node) {
  return ::access(node.c_str(), R_OK | W_OK) == 0;
}

bool software_gl_forced() {
  const char* always = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (always != nullptr && *always != '\0' && std::string_view(always) != "0" &&
      std::string_view(always) != "false") {
    return true;
  }
  const char* driver = std::getenv("GALLIUM_DRIVER");
  if (driver == nullptr) return false;
  const std::string_view name(driver);
  return name == "llvmpipe" || name == "softpipe" || name == "swr";
}

}  // namespace

bool use_software_composition(const CompositionFacts& facts) {
  if (facts.chosen_by_user) return false;
  return facts.software_gl_forced || !facts.gpu_device_usable;
}

bool gpu_device_usable(const std::filesystem::path& devices) {
  if (can_open(devices / "nvidiactl")) return true;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(devices / "dri", error)) {
    const std::string name = entry.path().filename().string();
    // Only drivers that can draw have render nodes; display-only ones (a
    // virtual machine's plain frame buffer) have a card node alone.
    if (name.starts_with("renderD") && can_open(entry.path())) {
      return true;
    }
  }
  return false;
}

void choose_composition() {
  CompositionFacts facts;
  facts.chosen_by_user =
      is_set("QT_QUICK_BACKEND") || is_set("QSG_RHI_BACKEND") || is_set("QMLSCENE_DEVICE");
  facts.software_gl_forced = software_gl_forced();
  facts.gpu_device_usable = gpu_device_usable("/dev");
  // The engine follows Qt Quick's choice: with software composition its
  // pages are drawn and composed without OpenGL as well.
  if (use_software_composition(facts)) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace velunor::host::qt
