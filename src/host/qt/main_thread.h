#pragma once

// Host operations may be asked from task threads; Qt widgets live on the
// event-loop thread, so such calls are carried there and waited for.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <optional>
#include <type_traits>

namespace velunor::host::qt {

template <typename Function>
auto on_main_thread(Function&& function) -> std::invoke_result_t<Function> {
  using Value = std::invoke_result_t<Function>;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) return function();
  if constexpr (std::is_void_v<Value>) {
    QMetaObject::invokeMethod(app, std::forward<Function>(function), Qt::BlockingQueuedConnection);
  } else {
    std::optional<Value> value;
    QMetaObject::invokeMethod(
        app, [&] { value.emplace(function()); }, Qt::BlockingQueuedConnection);
    return std::move(*value);
  }
}

}  // namespace velunor::host::qt
