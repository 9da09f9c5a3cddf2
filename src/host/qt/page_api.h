#pragma once

// The host's global script API in pages: a frozen `window.__VELUNOR_HOST__`
// with `invoke(command, args)` returning a promise, carried over a web
// channel to a per-view endpoint, and `deliver` for events that the document
// confirms (see host.h). The drag region of packaged pages rides on
// the same path.

#include <QObject>
#include <QString>
#include <functional>

namespace velunor::host::qt {

// The start-up script that defines the API; `with_drag_region` adds the
// handling of the drag-region attribute (packaged pages only).
QString page_api_script(bool with_drag_region);

inline constexpr const char* kDragRegionAttribute = "data-velunor-drag-region";

class PageApiEndpoint : public QObject {
  Q_OBJECT

 public:
  // Receives each call, with the calling document's identity, and the
  // answer function to call exactly once.
  using CallHandler =
      std::function<void(const QString& document, const QString& command, const QString& args_json,
                         std::function<void(bool ok, QString payload_json)>)>;

  PageApiEndpoint(CallHandler handler, QObject* parent);

  Q_INVOKABLE void invoke(int call_id, const QString& document, const QString& command,
                          const QString& args_json);

 signals:
  // ok: payload is the JSON answer; otherwise payload is the error text as a
  // JSON string.
  void answered(int call_id, bool ok, const QString& payload_json);

 private:
  CallHandler handler_;
};

}  // namespace velunor::host::qt
